"""A corpus of scores written and engraved on a Dask cluster, one task per score.

Each task writes its score in a directory of its own under the corpus directory and engraves it with the
footer, without a prompt. The library keeps one score in progress per working directory and takes its calls
from one thread, so each task moves into its own directory and the workers run one thread each (as many
worker processes as cores instead).

    python3 corpus_dask.py CORPUS_DIR [--scores N] [--workers W] [--scheduler tcp://host:8786]

Without --scheduler the script starts a LocalCluster of W single-threaded worker processes on this machine.
With it, it sends the tasks to that cluster's scheduler; every worker then needs Debian's lilypond and
python3-distributed, the stavewright package (the .deb puts the module on python3's path), and CORPUS_DIR on
a file system that it shares with the other workers and this script (or a path of its own, where each
worker keeps the scores it made).
"""

import argparse
import contextlib
import os
import random

import stavewright as sw

SCALE = (0, 2, 4, 5, 7, 9, 11)


@contextlib.contextmanager
def working_directory(path):
    before = os.getcwd()
    os.makedirs(path, exist_ok=True)
    os.chdir(path)
    try:
        yield path
    finally:
        os.chdir(before)


def write_score(index):
    """A short piece for two hands drawn from the score's index, so that a corpus can be made again."""
    rng = random.Random(index)
    with sw.score(f"Corpus {index}", composer="stavewright on Dask", echo=False, open_pdf=False,
                  clear_screen=False, wait_for_enter=False):
        for octave, clef in ((72, sw.clefs.treble), (48, sw.clefs.bass)):
            sw.staff_header(name="Piano", staff_type=sw.staff_type.piano)
            sw.clef(clef)
            sw.note(octave + rng.choice(SCALE), "4", dynamic=rng.choice([sw.dynamic.p, sw.dynamic.mf]))
            for _ in range(4 * 8 - 2):
                if rng.random() < 0.2:
                    root = octave + rng.choice(SCALE)
                    sw.chord([root, root + 4, root + 7], "8")
                else:
                    sw.note(octave + rng.choice(SCALE), "8")
            sw.note(octave, "4")
            sw.end_of_staff()


def engrave_one(corpus_dir, index):
    """One task: the score of `index` written and engraved in corpus_dir/score_<index>; returns its
    directory, the worker's process id and the files the engraving left."""
    directory = os.path.join(corpus_dir, f"score_{index:05d}")
    with working_directory(directory):
        write_score(index)
        return directory, os.getpid(), sorted(os.listdir("."))


def run_corpus(client, corpus_dir, scores):
    """Engraves `scores` scores on the cluster behind `client`; returns what each task reported, in index
    order. The cluster's workers get this file, so that they can run its tasks."""
    client.upload_file(os.path.abspath(__file__))
    corpus_dir = os.path.abspath(corpus_dir)
    futures = client.map(engrave_one, [corpus_dir] * scores, range(1, scores + 1), pure=False)
    return client.gather(futures)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("corpus_dir")
    parser.add_argument("--scores", type=int, default=8)
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    args = parser.parse_args()

    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        cluster = contextlib.nullcontext()
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True)
        client = Client(cluster)
    with cluster, client:
        for directory, pid, files in run_corpus(client, args.corpus_dir, args.scores):
            pdf = [f for f in files if f.endswith(".pdf")]
            print(f"{directory}: {', '.join(pdf) or 'no PDF'} (worker process {pid})")


if __name__ == "__main__":
    main()
