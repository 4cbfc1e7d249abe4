"""The Dask corpus example on a LocalCluster of two single-threaded workers: every score engraved in its own
directory, by both workers."""

import os
import sys

from conftest import SOURCE_DIR

sys.path.append(os.path.join(SOURCE_DIR, "examples"))
import corpus_dask  # noqa: E402


def test_a_corpus_is_engraved_on_two_workers(tmp_path):
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        results = corpus_dask.run_corpus(client, tmp_path / "corpus", 4)
    assert [os.path.basename(directory) for directory, _, _ in results] == [f"score_{i:05d}" for i in range(1, 5)]
    for directory, _, files in results:
        base = "Corpus_" + directory[-1]
        assert {f"{base}.LY", f"{base}.midi", f"{base}.pdf"} <= set(files)
        assert not [f for f in files if f.startswith("temp_")]
    assert len({pid for _, pid, _ in results}) == 2
