"""The Dask corpus example on a LocalCluster of two single-threaded workers: every score engraved in its own
directory, by both workers."""

import os
import socket
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

sys.path.append(os.path.join(SOURCE_DIR, "examples"))
import corpus_dask  # noqa: E402


def test_a_corpus_is_engraved_on_two_workers(tmp_path):
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        results = corpus_dask.run_corpus(client, tmp_path / "corpus", 4)
    assert [os.path.basename(directory) for directory, _, _, _ in results] == [f"score_{i:05d}" for i in range(1, 5)]
    for directory, _, files, warnings in results:
        base = "Corpus_" + directory[-1]
        assert files == [f"{base}.LY", f"{base}.pdf", f"{base}.midi"]
        assert not [f for f in os.listdir(directory) if f.startswith("temp_")]
        assert warnings == []
    assert len({pid for _, pid, _, _ in results}) == 2


def test_a_written_corpus_is_engraved_in_one_go(tmp_path):
    # The goal run of the guide, bounded: two workers write 20 scores, write-only, each in its directory, and
    # the batch engraver engraves them all.
    from dask.distributed import Client, LocalCluster

    if "STAVEWRIGHT_ENGRAVE" not in os.environ:
        pytest.skip("the batch engraver is not built")
    corpus = tmp_path / "corpus"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        results = corpus_dask.run_corpus(client, corpus, 20, engrave=False)
    scores = [corpus / f"score_{i:05d}" / f"Corpus_{i}.LY" for i in range(1, 21)]
    assert [(directory, files, warnings) for directory, _, files, warnings in results] == [
        (str(score.parent), [score.name], []) for score in scores]
    assert all(sorted(os.listdir(score.parent)) == [score.name] for score in scores)
    engraved = subprocess.run([os.environ["STAVEWRIGHT_ENGRAVE"], "-j", "2", *scores], capture_output=True,
                              check=False)
    assert engraved.returncode == 0, engraved.stderr
    assert b"20 of 20 scores engraved, 0 failed" in engraved.stdout + engraved.stderr
    for score in scores:
        assert score.with_suffix(".pdf").exists() and score.with_suffix(".midi").exists()


def test_one_process_writes_a_corpus_into_one_folder(tmp_path):
    # --shared --serial: every score file in the corpus folder itself, the scratch files in a working
    # directory of the process's own.
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    results = [corpus_dask.engrave_one(str(corpus), index, shared=True, engrave=False) for index in (1, 2, 3)]
    assert [(directory, files) for directory, _, files, _ in results] == [
        (str(corpus), [f"Corpus_{i}.LY"]) for i in (1, 2, 3)]
    assert sorted(p.name for p in corpus.iterdir()) == [
        f".work-{socket.gethostname()}-{os.getpid()}", "Corpus_1.LY", "Corpus_2.LY", "Corpus_3.LY"]
