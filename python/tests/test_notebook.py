"""The example notebook as a user runs it: executed by Jupyter's nbclient with Debian's ipykernel, its engraving
shows its SVG page and an audio player; converted to HTML by nbconvert and opened in headless Chromium, the
page shows the score (the staff area is not blank)."""

import os
import shutil
import subprocess

import pytest

from conftest import SOURCE_DIR

nbformat = pytest.importorskip("nbformat")
nbclient = pytest.importorskip("nbclient")


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def test_the_example_notebook_shows_its_pages_and_plays_its_audio(workdir):
    notebook = nbformat.read(os.path.join(SOURCE_DIR, "examples", "score_notebook.ipynb"), as_version=4)
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3", resources={
        "metadata": {"path": str(workdir)}}).execute()
    results = [output for cell in notebook.cells if cell.cell_type == "code" for output in cell.outputs
               if output.output_type == "execute_result"]
    assert len(results) == 1
    shown = results[0]["data"]["text/html"]
    assert "<svg" in shown and "<audio controls" in shown and "data:audio/ogg;base64," in shown
    assert "Notebook_Tune.LY" in results[0]["data"]["text/plain"]
    assert (workdir / "Notebook_Tune.svg").exists() and (workdir / "Notebook_Tune.ogg").exists()

    executed = workdir / "executed.ipynb"
    nbformat.write(notebook, executed)
    subprocess.run(["/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3", "-m", "nbconvert",
                    "--to", "html", str(executed), "--output", "executed.html"], check=True, cwd=workdir,
                   capture_output=True)
    browser = chromium()
    if browser is None:
        pytest.skip("chromium is not installed") if os.environ.get("CI") != "true" else pytest.fail("no chromium")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", f"--user-data-dir={workdir / 'profile'}",
             "--window-size=1100,900", f"--screenshot={workdir / 'shot.png'}"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    subprocess.run([browser, *flags, (workdir / "executed.html").as_uri()], check=True, cwd=workdir,
                   capture_output=True, timeout=120)
    image = pytest.importorskip("PIL.Image").open(workdir / "shot.png").convert("L")
    # The output area, below the cell's code: the staff lines, notes and title are dark on white.
    width, height = image.size
    staff_area = image.crop((0, height // 2, width, height))
    dark = sum(1 for value in staff_area.getdata() if value < 100)
    assert dark > 500, f"only {dark} dark pixels where the score should be"
