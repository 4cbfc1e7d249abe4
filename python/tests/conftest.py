"""What the Python tests share: a fresh working directory per test (the library's scratch files have fixed
names) and the places that ctest passes in through the environment."""

import os
import subprocess
import sys

import pytest

SOURCE_DIR = os.environ.get("STAVEWRIGHT_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def run_python(args, cwd, stdin=subprocess.DEVNULL):
    """Runs this interpreter on `args` in `cwd` (PYTHONPATH, as ctest sets it, finds the built package);
    returns the completed process."""
    return subprocess.run([sys.executable, *args], cwd=cwd, stdin=stdin, capture_output=True,
                          check=False)
