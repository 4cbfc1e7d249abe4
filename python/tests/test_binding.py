"""The Python module against the C++ library: the same calls write the same bytes, errors are
stavewright.Error, score() footers or abandons, and every public routine has its binding, with the header's
parameters and option fields."""

import inspect
import io
import json
import os
import random
import re
import subprocess
import sys
import threading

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
    header = header_tables.read(HEADER)
    assert len(header.routines) > 60
    missing = [name for name in header.routines if not callable(getattr(sw, PYTHON_NAMES.get(name, name), None))]
    assert missing == []
    for name, routine in header.routines.items():
        if name not in PYTHON_NAMES:
            assert routine.doc and header_tables.python_doc(header, name) in getattr(sw, name).__doc__, name
    for group, members in header.constants.items():
        assert [(member.name, member.value) for member in getattr(sw, group)] == members
    assert sw.dynamic.mp == 5 and sw.pitch.spacer == -1 and sw.bar.final_bar == 6


# How pybind11 writes the C++ types of parameters and fields in a signature.
PYTHON_TYPES = {"int": "int", "bool": "bool", "double": "float", "std::string": "str", "std::string_view": "str",
                "std::span<const int>": "List[int]", "Spelling": "Spelling"}


def python_type(cxx_type):
    cxx_type = re.sub(r"^const (.+)&$", r"\1", cxx_type)
    if inner := re.fullmatch(r"std::optional<(.+)>", cxx_type):
        return f"Optional[{python_type(inner.group(1))}]"
    if inner := re.fullmatch(r"std::vector<(.+)>", cxx_type):
        return f"List[{python_type(inner.group(1))}]"
    return PYTHON_TYPES[cxx_type]


def python_default(cxx_type, default, constants):
    """The Python value of a C++ initializer: a number, a switch, a named constant's number, or (for none or
    "{}") the type's empty value: None for an std::optional, [] for a list."""
    if default in (None, "{}"):
        if cxx_type.startswith("std::optional<"):
            return None
        return [] if "std::vector<" in cxx_type else {"int": 0, "bool": False, "double": 0.0}[cxx_type]
    if default in ("true", "false"):
        return default == "true"
    if re.fullmatch(r"-?\d+", default):
        return int(default)
    if re.fullmatch(r"-?\d+\.\d*", default):
        return float(default)
    group, name = default.split("::")
    return dict(constants[group])[name]


def header_signature(routine, header):
    """The signature pybind11 writes for the routine as the header declares it: (name, type, default) of its
    parameters (the default None for a required one), then "*" and its options struct's fields."""
    def parameter(cxx_type, name, default):
        return name, python_type(cxx_type), repr(python_default(cxx_type, default, header.constants))

    expected = [parameter(*p) if p.default is not None else (p.name, python_type(p.type), None)
                for p in routine.parameters]
    if routine.options:
        expected += ["*"] + [parameter(f.type, f.name, f.default) for f in header.structs[routine.options]]
    return expected


def module_signature(name):
    """The routine's parameters as the first line of its docstring, pybind11's signature, gives them."""
    line = getattr(sw, name).__doc__.partition("\n")[0]
    parameters = []
    for part in header_tables.split_parameters(line[line.index("(") + 1:line.rindex(") -> ")]):
        match = re.fullmatch(r"(\w+): (.+?)(?: = (.+))?", part)
        parameters.append("*" if part == "*" else
                          (match.group(1), match.group(2).replace("stavewright._stavewright.", ""), match.group(3)))
    return parameters


def test_every_routine_takes_the_parameters_and_option_fields_of_the_header():
    """Names, types and defaults in the header's order, the options struct's fields as keyword arguments: the
    binding, the header and the package's score() cannot differ in a field."""
    header = header_tables.read(HEADER)
    for name, routine in header.routines.items():
        if name not in PYTHON_NAMES:
            assert module_signature(name) == header_signature(routine, header), name
    # score() takes the title, then the header's options and the footer's, with their defaults.
    fields = header.structs[header.routines["header"].options] + header.structs[header.routines["footer"].options]
    parameters = inspect.signature(sw.score.__init__).parameters.values()
    positional, keyword, required = (inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY,
                                     inspect.Parameter.empty)
    # But wait_for_enter, which is None: ENTER is waited for where standard input is a terminal.
    own = {"wait_for_enter": None}
    assert [(p.name, p.kind, repr(p.default)) for p in parameters] == [
        ("self", positional, repr(required)), ("title", positional, repr(required))] + [
        (f.name, keyword, repr(own.get(f.name, python_default(f.type, f.default, header.constants))))
        for f in fields]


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
    # The partial file is set aside, under a name no batch of "*.LY" takes for a score.
    assert not (workdir / "Dropped.LY").exists()
    assert "\\score" not in (workdir / "Dropped.LY.abandoned").read_text()
    with sw.score("Kept", composer="Someone", **quiet) as s:  # the directory is free again
        assert s.title == "Kept"
        sw.staff_header()
        sw.note(60, "4")
        sw.end_of_staff()
    assert engraved(workdir, "Kept") == [True, True]
    assert "\\score" in (workdir / "Kept.LY").read_text()
    assert sorted(p.name for p in workdir.iterdir() if p.name.startswith("temp_")) == []
    # What footer made stays on the score object.
    assert (s.result.engraved, s.result.score_file, s.result.pdf, s.result.midi) == (
        True, "Kept.LY", "Kept.pdf", "Kept.midi")
    assert s.result.warnings == [] and s.result.seconds > 0


def test_a_write_only_footer_returns_the_score_file_and_engraves_nothing(workdir):
    sw.header("Only Written", echo=False, output_directory="out")
    sw.staff_header(name="Flute")
    sw.note(60, "4")
    sw.end_of_staff()
    made = sw.footer(engrave=False, quiet=True, clear_screen=False, wait_for_enter=False)
    assert isinstance(made, sw.Engraving)
    assert (made.engraved, made.score_file, made.pdf, made.midi, made.log) == (
        False, "out/Only_Written.LY", None, None, None)
    assert repr(made) == "<Engraving out/Only_Written.LY (written, not engraved)>"
    assert sorted(p.name for p in (workdir / "out").iterdir()) == ["Only_Written.LY"]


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

    base = f"Generated_{seed}.LY.abandoned"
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
    # A spelling is a Spelling or a pair, as a tuple or a list, in both readers.
    (lambda: sw.note(60, "4", fingering=1, spelling=sw.Spelling(sw.letter.b, sw.alteration.sharp)),
     lambda: sw.note(60, duration="4", fingering=1, spelling=(6, 2))),
    (lambda: sw.note(60, "4", spelling=[6, 2]), lambda: sw.note(pitch=60, duration="4", spelling=sw.Spelling(6, 2))),
    (lambda: sw.chord([60, 64], "2", fingerings=[1, 3], arpeggio=sw.arpeggio.up, spellings=[(6, 2)]),
     lambda: sw.chord([60, 64], duration="2", fingerings=(1, 3), arpeggio=2, spellings=[sw.Spelling([6, 2])])),
    (lambda: sw.chord([61, 65], "2", spellings=([1, -2], sw.Spelling(4, -4))),
     lambda: sw.chord(pitches=[61, 65], duration="2", spellings=[(1, -2), [4, -4]])),
])
def test_direct_and_pybind11_calls_write_the_same(workdir, direct, other):
    written = []
    for call, handed_on in ((direct, 0), (other, 1)):
        sw.header("Calls", echo=False)
        sw.staff_header()
        before = sw._stavewright._calls_handed_on()
        call()
        assert sw._stavewright._calls_handed_on() - before == handed_on
        sw.end_of_staff()
        sw.abandon_score()
        written.append((workdir / "Calls.LY.abandoned").read_bytes())
    assert written[0] == written[1]


# The direct reader takes every field of the options as the header declares them: each one given (at its
# default, which every field takes) is read there, not handed to pybind11, which would be slower.
@pytest.mark.parametrize("routine, required", [
    ("note", (60, "4")), ("chord", ([60, 64], "4")), ("note16", (60, 4)), ("chord16", ([60, 64], 4))])
def test_the_direct_reader_takes_every_field(workdir, routine, required):
    header = header_tables.read(HEADER)
    fields = header.structs[header.routines[routine].options]
    given = {f.name: python_default(f.type, f.default, header.constants) for f in fields}
    sw.header("Direct", echo=False)
    sw.staff_header()
    for name, value in [*given.items(), (None, None)]:
        before = sw._stavewright._calls_handed_on()
        getattr(sw, routine)(*required, **({name: value} if name else given))
        assert sw._stavewright._calls_handed_on() == before, name or "every field at once"
    sw.abandon_score()


@pytest.mark.parametrize("call, error", [
    (lambda: sw.note(60, "8", colour=1), TypeError),
    (lambda: sw.note(60.5, "8"), TypeError),
    (lambda: sw.chord([60, "e"], "8"), TypeError),
    (lambda: sw.note(60, "8", dynamic=2**40), TypeError),
    (lambda: sw.note(60, "8x"), sw.Error),
    (lambda: sw.chord(list(range(60, 60 + 300)), "8"), sw.Error),
    (lambda: sw.note(60, "8", spelling=(6,)), TypeError),
    (lambda: sw.note(60, "8", spelling=(6, "sharp")), TypeError),
    (lambda: sw.chord([60, 64], "8", spellings=[(6, 2, 0)]), TypeError),
    (lambda: sw.note(61, "8", spelling=(sw.letter.c, sw.alteration.natural)), sw.Error),
])
def test_direct_calls_refuse_as_pybind11_does(workdir, call, error):
    sw.header("Refused", echo=False)
    sw.staff_header()
    with pytest.raises(error):
        call()
    sw.abandon_score()


def little_score(title, **footer_options):
    with sw.score(title, echo=False, open_pdf=False, clear_screen=False, **footer_options):
        sw.staff_header()
        sw.note(60, "4")
        sw.end_of_staff()


def test_footer_lets_other_threads_run_while_it_engraves(workdir):
    # The engraving's own directory exists only while footer engraves: a thread that sees it ran meanwhile.
    seen = []
    done = threading.Event()

    def watch():
        while not done.is_set() and not seen:
            seen.extend(name for name in os.listdir(workdir) if name.startswith("temp_ENGRAVE-"))

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        little_score("Engraved", wait_for_enter=False)
    finally:
        done.set()
        watcher.join()
    assert engraved(workdir, "Engraved") == [True, True]
    assert seen


def test_footer_takes_enter_from_pythons_own_stdin(workdir, monkeypatch):
    # Python's input() and footer share one buffered standard input: footer takes one line of it, in turn.
    monkeypatch.setattr(sys, "stdin", io.StringIO("before\nenter\nafter\n"))
    assert input() == "before"
    little_score("Waiting", wait_for_enter=True)
    assert input() == "after"


def test_a_forked_child_neither_writes_nor_drops_its_parents_score(workdir):
    # The child leaves the score's block through an exception, as os.fork's children of a with-block do.
    script = """
import os, stavewright as sw
with sw.score("Shared", open_pdf=False, clear_screen=False, wait_for_enter=False):
    sw.staff_header()
    sw.note(60, "4")
    child = os.fork()
    if child == 0:
        try:
            sw.note(62, "4")
        except sw.Error as e:
            print("refused:", e, flush=True)
        raise SystemExit(0)
    os.waitpid(child, 0)
    sw.note(64, "4")
    sw.end_of_staff()
"""
    ran = run_python(["-c", script], workdir)
    assert ran.returncode == 0, ran.stderr
    out = ran.stdout.decode()
    assert "refused: note: the score in progress belongs to the parent process" in out
    assert out.count("\\header {") == 1
    score = (workdir / "Shared.LY").read_text()
    assert score.count("\\header {") == 1
    assert score.count("% by Vashkelmoor") == 1
    assert " c'4 e'4" in score
    assert engraved(workdir, "Shared") == [True, True]
