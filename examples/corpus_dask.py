"""A corpus of scores written (and engraved) on a Dask cluster, one task per score.

Each task writes one generated score. The library keeps one score in progress per working directory and takes
its calls from one thread, so the workers run one thread each (as many worker processes as cores instead) and
every task works in a directory that no other task uses at the same time:

- by default each score has a directory of its own, CORPUS_DIR/score_00001, ..., which is the task's working
  directory and holds the score file, its PDF, MIDI file and log;
- with --shared every score goes into CORPUS_DIR itself (header's output_directory), and each worker process
  keeps its scratch files in a working directory of its own, CORPUS_DIR/.work-<host>-<pid>.

With --write-only the tasks only write the score files (footer(engrave=False)), for stavewright-engrave to
engrave them all in one go afterwards; with --serial this process writes them one after another, without
Dask. The footer never prompts and prints no closing lines; what each engraving made (files, LilyPond's
warnings) comes back to this script, which reports it.

    python3 corpus_dask.py CORPUS_DIR [--scores N] [--workers W] [--scheduler tcp://host:8786]
                                      [--shared] [--write-only] [--serial]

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
import socket
import time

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


def write_score(index, output_directory=None, engrave=True):
    """A short piece for two hands drawn from the score's index, so that a corpus can be made again;
    returns what footer made."""
    rng = random.Random(index)
    with sw.score(f"Corpus {index}", composer="stavewright on Dask", output_directory=output_directory,
                  echo=False, open_pdf=False, clear_screen=False, wait_for_enter=False, quiet=True,
                  engrave=engrave) as made:
        for octave, clef in ((72, sw.clefs.treble), (48, sw.clefs.bass)):
            sw.staff_header(name="Piano", staff_type=sw.staff_type.piano, midi_instrument="Acoustic Grand")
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
    return made.result


def engrave_one(corpus_dir, index, shared=False, engrave=True):
    """One task: the score of `index` written (and engraved) in corpus_dir/score_<index>, or into corpus_dir
    itself when `shared`; returns the score's directory, the worker's process id, the files the score
    has there and LilyPond's warnings as text."""
    if shared:
        work = os.path.join(corpus_dir, f".work-{socket.gethostname()}-{os.getpid()}")
        directory, output_directory = corpus_dir, os.path.abspath(corpus_dir)
    else:
        work = directory = os.path.join(corpus_dir, f"score_{index:05d}")
        output_directory = None
    with working_directory(work):
        made = write_score(index, output_directory, engrave)
    files = [os.path.basename(path) for path in (made.score_file, made.pdf, made.midi) if path]
    return directory, os.getpid(), files, [repr(warning) for warning in made.warnings]


def run_corpus(client, corpus_dir, scores, shared=False, engrave=True):
    """Writes (and engraves) `scores` scores on the cluster behind `client`; returns what each task
    reported, in index order. The cluster's workers get this file, so that they can run its tasks."""
    client.upload_file(os.path.abspath(__file__))
    corpus_dir = os.path.abspath(corpus_dir)
    os.makedirs(corpus_dir, exist_ok=True)
    futures = client.map(engrave_one, [corpus_dir] * scores, range(1, scores + 1), [shared] * scores,
                         [engrave] * scores, pure=False)
    return client.gather(futures)


def report(results, seconds):
    """One line per score that LilyPond warned about, and a summary."""
    engraved = sum(1 for _, _, files, _ in results if any(f.endswith(".pdf") for f in files))
    warnings = 0
    for directory, _, files, found in results:
        warnings += len(found)
        for warning in found:
            print(f"{os.path.join(directory, files[0])}: {warning}")
    workers = len({pid for _, pid, _, _ in results})
    print(f"{len(results)} scores written, {engraved} engraved, {warnings} warnings, by {workers} "
          f"process{'es' * (workers != 1)}, in {seconds:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("corpus_dir")
    parser.add_argument("--scores", type=int, default=8)
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--shared", action="store_true", help="every score into CORPUS_DIR itself")
    parser.add_argument("--write-only", action="store_true", help="write the score files, engrave none")
    parser.add_argument("--serial", action="store_true", help="write in this process, without Dask")
    args = parser.parse_args()
    engrave = not args.write_only
    started = time.monotonic()

    if args.serial:
        os.makedirs(args.corpus_dir, exist_ok=True)
        results = [engrave_one(os.path.abspath(args.corpus_dir), index, args.shared, engrave)
                   for index in range(1, args.scores + 1)]
        report(results, time.monotonic() - started)
        return

    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        cluster = contextlib.nullcontext()
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    with cluster, client:
        results = run_corpus(client, args.corpus_dir, args.scores, args.shared, engrave)
    report(results, time.monotonic() - started)


if __name__ == "__main__":
    main()
