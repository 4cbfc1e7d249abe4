"""show() from Python: a look at the score in progress, which a notebook shows inline, from the module and from
the score() block; the score itself goes on as if there had been no look."""

import pytest

import stavewright as sw


def write_staff(pitches):
    sw.staff_header()
    for pitch in pitches:
        sw.note(pitch, "4")
    sw.end_of_staff()


def test_show_gives_preview_pages_that_a_notebook_shows_and_leaves_the_score_alone(workdir):
    quiet = dict(echo=False, open_pdf=False, clear_screen=False, wait_for_enter=False, quiet=True, engrave=False)
    with sw.score("Without Look", **quiet):
        write_staff([60, 62, 64, 65])
        write_staff([48, 55, 48, 43])

    with sw.score("With Look", output_directory="out", **quiet) as s:
        write_staff([60, 62, 64, 65])
        look = s.show()
        write_staff([48, 55, 48, 43])
        pictures = sw.show(svg_pages=False, png_resolution=20)

    assert isinstance(look, sw.Engraving) and look.engraved
    assert (look.score_file, look.svg_pages, look.png_pages) == ("out/With_Look.LY", ["out/With_Look-preview.svg"], [])
    html = look._repr_html_()
    assert "<svg" in html and "out/With_Look.LY" in html
    assert pictures.png_pages == ["out/With_Look-preview.png"] and not pictures.svg_pages
    assert "image/png" in pictures._repr_mimebundle_()
    # The SVG look stays beside the PNG one, and the score is the one written without a look.
    assert (workdir / "out" / "With_Look-preview.svg").exists()
    without = (workdir / "Without_Look.LY").read_text().replace("Without Look", "With Look")
    assert (workdir / "out" / "With_Look.LY").read_text() == without


def test_show_is_refused_outside_a_score_and_inside_a_staff(workdir):
    with pytest.raises(sw.Error, match=r"^show: no score is open"):
        sw.show()
    sw.header("Open Staff", echo=False)
    sw.staff_header()
    try:
        with pytest.raises(sw.Error, match=r"^show: staff A is still open"):
            sw.show()
    finally:
        sw.abandon_score()
