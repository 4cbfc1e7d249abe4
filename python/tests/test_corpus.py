"""The Dask corpus example on a LocalCluster of two single-threaded workers: every score engraved in its own
directory, by both workers."""

import os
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


def test_a_corpus_written_into_one_folder_is_engraved_in_one_go(tmp_path):
    # The goal run of the guide, bounded: two workers write 20 scores into one shared folder, write-only, and
    # the batch engraver engraves them all.
    from dask.distributed import Client, LocalCluster

    if "STAVEWRIGHT_ENGRAVE" not in os.environ:
        pytest.skip("the batch engraver is not built")
    corpus = tmp_path / "corpus"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        results = corpus_dask.run_corpus(client, corpus, 20, shared=True, engrave=False)
    assert [(directory, files, warnings) for directory, _, files, warnings in results] == [
        (str(corpus), [f"Corpus_{i}.LY"], []) for i in range(1, 21)]
    assert sorted(p.name for p in corpus.iterdir() if not p.name.startswith(".work-")) == sorted(
        f"Corpus_{i}.LY" for i in range(1, 21))
    # Each worker process kept its scratch files in a working directory of its own.
    assert len([p for p in corpus.iterdir() if p.name.startswith(".work-")]) == len({pid for _, pid, _, _ in results})
    engraved = subprocess.run([os.environ["STAVEWRIGHT_ENGRAVE"], "-j", "2", *sorted(corpus.glob("*.LY"))],
                              capture_output=True, check=False)
    assert engraved.returncode == 0, engraved.stderr
    for i in range(1, 21):
        assert (corpus / f"Corpus_{i}.pdf").exists() and (corpus / f"Corpus_{i}.midi").exists()
