"""The Python module against the C++ library: the same calls write the same bytes, errors are
stavewright.Error, score() footers or abandons, and no public routine is left without its binding."""

import json
import os
import random
import re
import subprocess
import sys

import pytest

import stavewright as sw
from conftest import SOURCE_DIR, run_python

# After the built package, so that the sources' stavewright/ does not stand in for it.
sys.path.append(os.path.join(SOURCE_DIR, "python"))
import header_tables  # noqa: E402

HEADER = os.path.join(SOURCE_DIR, "stavewright", "include", "stavewright", "stavewright.hpp")
# score_file() hands C++ an ostream; Python's counterpart is a file-like object of the same name.
PYTHON_NAMES = {"score_file": "score_file"}


def test_every_public_routine_and_constant_has_its_python_counterpart():
    routines, constants = header_tables.read(HEADER)
    assert len(routines) > 60
    missing = [name for name in routines if not callable(getattr(sw, PYTHON_NAMES.get(name, name), None))]
    assert missing == []
    structs = header_tables.read_fields(HEADER)
    for name, doc in routines.items():
        if name not in PYTHON_NAMES:
            assert doc and doc in getattr(sw, name).__doc__, name
        # An options struct's fields are the routine's keyword arguments, in their order.
        if options := re.search(r"Keyword arguments \((\w+)\)", doc):
            signature = getattr(sw, name).__doc__.partition("\n")[0]
            keywords = re.findall(r"(\w+): ", signature.partition("*,")[2])
            assert keywords == [field for field, _ in structs[options.group(1)]], name
    for group, names in constants.items():
        assert [member.name for member in getattr(sw, group)] == names
    assert sw.dynamic.mp == 5 and sw.pitch.spacer == -1 and sw.bar.final_bar == 6


@pytest.mark.parametrize("call, message", [
    (lambda: sw.note(60, "4"), "note: no score is open (call header first; nothing may follow footer)"),
    (lambda: sw.header("   "), "header: the title is blank"),
    (lambda: sw.score_file().write("x"), "score_file: no score is open (call header first; nothing may follow footer)"),
    (lambda: (sw.header("T", echo=False), sw.staff_header(), sw.note(200, "4")),
     "note: pitch 200 lies outside -1 to 127"),
])
def test_errors_are_stavewright_error_with_the_library_message(workdir, call, message):
    with pytest.raises(sw.Error) as raised:
        call()
    sw.abandon_score()
    assert isinstance(raised.value, Exception) and str(raised.value) == message


def engraved(directory, base):
    return [os.path.exists(directory / f"{base}.{ext}") for ext in ("pdf", "midi")]


def test_score_footers_on_success_and_abandons_on_an_exception(workdir):
    quiet = dict(echo=False, open_pdf=False, clear_screen=False, wait_for_enter=False)
    with pytest.raises(ZeroDivisionError):
        with sw.score("Dropped", **quiet):
            sw.staff_header()
            sw.note(60, "4")
            1 / 0
    assert engraved(workdir, "Dropped") == [False, False]
    assert "\\score" not in (workdir / "Dropped.LY").read_text()
    with sw.score("Kept", composer="Someone", **quiet) as s:  # the directory is free again
        assert s.title == "Kept"
        sw.staff_header()
        sw.note(60, "4")
        sw.end_of_staff()
    assert engraved(workdir, "Kept") == [True, True]
    assert "\\score" in (workdir / "Kept.LY").read_text()
    assert sorted(p.name for p in workdir.iterdir() if p.name.startswith("temp_")) == []


def test_two_staff_example_writes_the_golden_score_file(workdir):
    example = os.path.join(SOURCE_DIR, "examples", "two_staff_example.py")
    result = run_python([example], workdir)
    assert result.returncode == 0, result.stderr
    with open(os.path.join(SOURCE_DIR, "tests", "golden", "Two_Staff_Example.LY"), "rb") as golden:
        assert (workdir / "Two_Staff_Example.LY").read_bytes() == golden.read()


# A generated score: each step is (routine, positional arguments, options); the options are keyword
# arguments in Python and the options struct's designated initializers in C++, in the struct's order.
def generate(seed):
    rng = random.Random(seed)
    pick = rng.choice

    def pitch():
        return rng.randint(36, 84)

    def marks():
        return dict(dynamic=rng.randint(0, 12), articulation_code=rng.randint(0, 8), slur_code=rng.randint(0, 2))

    events = [
        lambda: ("note", [pick([0, -1, pitch(), pitch()]), pick(["4", "8", "8.", "2", "16"])],
                 dict(marks(), tremolo_value=pick([0, 0, 16]), sharp_flag=pick([True, False]),
                      tie_flag=pick([True, False]))),
        lambda: ("chord", [[pitch(), pitch(), pitch()], pick(["4", "2"])],
                 dict(marks(), sharp_flags=[rng.randint(0, 1) for _ in range(2)])),
        lambda: ("note16", [pitch(), rng.randint(1, 40)], dict(marks(), sharp_flag=pick([True, False]))),
        lambda: ("noten16", [rng.randint(1, 4), pitch(), pick([1, 2, 4])],
                 dict(dynamic=rng.randint(0, 12), slur_flag=pick([True, False]))),
        lambda: ("lastnote16", [pitch(), rng.randint(1, 16)], dict(hairpin=pick([1, 2]))),
        lambda: ("chord16", [[pitch(), pitch()], rng.randint(1, 20)], dict(tie_flag=pick([True, False]))),
        lambda: ("text", [pick(["dolce", "a \"tempo\"", "rit."])], dict(position=pick([1, 2]), italic=True)),
        lambda: ("mark_markup", ["Coda"], dict(hspace=pick([None, 2.5]), bold=pick([True, False]))),
        lambda: ("timesig", [rng.randint(2, 7), pick([4, 8])], dict(bar_line=pick([True, False]))),
        lambda: ("tempo", [pick(["4", "8"]), rng.randint(40, 160)], dict(circa=pick([True, False]))),
        lambda: ("clef", [rng.randint(1, 5), pick([None, True, False])], {}),
        lambda: ("key", [pitch(), pick([0, 1])], {}),
        lambda: ("symbol", [rng.randint(1, 13), pick([None, 0, 1, 2])], {}),
        lambda: ("barrest", [], dict(bars=rng.randint(1, 3), fermata_flag=pick([True, False]))),
        lambda: ("style", [], dict(auto_beam=pick([None, True, False]), spacing=pick([None, 1.5]))),
        lambda: ("barline", [rng.randint(0, 7)], {}),
        lambda: ("bar_check", [], {}),
        lambda: ("stem", [rng.randint(0, 2)], {}),
        lambda: ("note", [pick([60, 72]), "4"],
                 dict(fingering=rng.randint(0, 5), fingering_placement=rng.randint(0, 2), spelling=[6, 2])),
        lambda: ("chord", [[61, 65, 68], "2"],
                 dict(fingerings=[1, 3, 5], arpeggio=rng.randint(0, 4), spellings=[[1, -2], [4, -4]])),
        lambda: ("spelled_key", [pick([[0, 2], [5, -2]]), pick([0, 1])], {}),
        lambda: ("ottava", [rng.randint(-2, 2)], {}),
        lambda: ("tempo_text", [pick(["Poco moto", "rit."])],
                 dict(pick([{}, dict(duration="4", bpm=rng.randint(40, 160))]), change=pick([True, False]))),
    ]
    steps = [("header", [f"Generated {seed}"], dict(composer="Gen", version=pick([None, "2.18.0"]))),
             ("paper", [], dict(paper_size=pick([None, 4]), top_margin=1.5, staff_size=pick([None, 18])))]
    for _ in range(rng.randint(1, 3)):
        steps.append(("staff_header", [], dict(name=pick([None, "Flute"]), transpose_score=rng.randint(-12, 0))))
        steps += [pick(events)() for _ in range(rng.randint(10, 40))]
        steps.append(("end_of_staff", [rng.randint(0, 7)], {}))
    steps.append(("abandon_score", [], {}))
    return steps


def cxx_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return "std::nullopt"
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, list):
        return "{" + ", ".join(map(cxx_value, value)) + "}"
    return repr(value)


def cxx_call(routine, args, options):
    parts = [cxx_value(a) for a in args]
    if options:
        # A spelling is a pair in Python; in C++ the optional Spelling needs its type named.
        parts.append("{" + ", ".join(f".{k} = {'sw::Spelling' if k == 'spelling' else ''}{cxx_value(v)}"
                                     for k, v in options.items() if v is not None) + "}")
    return f"    sw::{routine}({', '.join(parts)});"


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_a_generated_sequence_writes_the_same_bytes_from_python_and_cxx(tmp_path, seed):
    steps = generate(seed)
    py_dir, cxx_dir = tmp_path / "python", tmp_path / "cxx"
    py_dir.mkdir()
    cxx_dir.mkdir()
    (tmp_path / "steps.json").write_text(json.dumps(steps))
    # Python's own prints keep their place around the echo on a pipe: header flushes sys.stdout and
    # abandon_score the echo.
    runner = ("import json, sys, stavewright as sw\n"
              "print('before')\n"
              "for routine, args, options in json.load(open(sys.argv[1])):\n"
              "    getattr(sw, routine)(*args, **options)\n"
              "print('after')\n")
    py = run_python(["-c", runner, str(tmp_path / "steps.json")], py_dir)
    assert py.returncode == 0, py.stderr

    source = tmp_path / "steps.cpp"
    source.write_text('#include "stavewright/stavewright.hpp"\nnamespace sw = stavewright;\nint main() {\n'
                      + "\n".join(cxx_call(*step) for step in steps) + "\n}\n")
    program = tmp_path / "steps"
    subprocess.run([os.environ["STAVEWRIGHT_CXX"], "-std=c++20", "-I", os.environ["STAVEWRIGHT_INCLUDE"],
                    str(source), os.environ["STAVEWRIGHT_LIBRARY"],
                    *os.environ.get("STAVEWRIGHT_LIBRARY_LINKS", "").split(), "-o", str(program)], check=True)
    cxx = subprocess.run([str(program)], cwd=cxx_dir, capture_output=True, check=False)
    assert cxx.returncode == 0, cxx.stderr

    base = f"Generated_{seed}.LY"
    assert (py_dir / base).read_bytes() == (cxx_dir / base).read_bytes()
    assert py.stdout == b"before\n" + cxx.stdout + b"after\n"


# note, chord, note16 and chord16 read the common call directly and hand every other one to pybind11: both
# kinds of call must write the same and refuse the same.
@pytest.mark.parametrize("direct, other", [
    (lambda: sw.note(61, "8", dynamic=sw.dynamic.mp, sharp_flag=False),
     lambda: sw.note(pitch=61, duration="8", dynamic=5, sharp_flag=0)),
    (lambda: sw.chord([60, 64, 67], "4", sharp_flags=[1, 0], tie_flag=True),
     lambda: sw.chord(pitches=(60, 64, 67), duration="4", sharp_flags=(True, False), tie_flag=1)),
    (lambda: sw.note16(62, 5, hairpin=1), lambda: sw.note16(62, sixteenths=5, hairpin=1)),
    (lambda: sw.chord16([60, 63], 20), lambda: sw.chord16(pitches=[60, 63], sixteenths=20)),
    # A spelling is a Spelling or a pair; the fingers go through the direct reader.
    (lambda: sw.note(60, "4", fingering=1, spelling=sw.Spelling(sw.letter.b, sw.alteration.sharp)),
     lambda: sw.note(60, "4", fingering=1, spelling=(6, 2))),
    (lambda: sw.chord([60, 64], "2", fingerings=[1, 3], arpeggio=sw.arpeggio.up, spellings=[(6, 2)]),
     lambda: sw.chord([60, 64], "2", fingerings=(1, 3), arpeggio=2, spellings=[sw.Spelling([6, 2])])),
])
def test_direct_and_pybind11_calls_write_the_same(workdir, direct, other):
    written = []
    for call in (direct, other):
        sw.header("Calls", echo=False)
        sw.staff_header()
        call()
        sw.end_of_staff()
        sw.abandon_score()
        written.append((workdir / "Calls.LY").read_bytes())
    assert written[0] == written[1]


@pytest.mark.parametrize("call, error", [
    (lambda: sw.note(60, "8", colour=1), TypeError),
    (lambda: sw.note(60.5, "8"), TypeError),
    (lambda: sw.chord([60, "e"], "8"), TypeError),
    (lambda: sw.note(60, "8", dynamic=2**40), TypeError),
    (lambda: sw.note(60, "8x"), sw.Error),
    (lambda: sw.chord(list(range(60, 60 + 300)), "8"), sw.Error),
])
def test_direct_calls_refuse_as_pybind11_does(workdir, call, error):
    sw.header("Refused", echo=False)
    sw.staff_header()
    with pytest.raises(error):
        call()
    sw.abandon_score()
