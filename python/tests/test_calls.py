"""How the package meets a script and a notebook: refused arguments named as Python names them, the constants
of one group refused where another's are taken, score() without a prompt where nobody can answer it, the
closing lines left out on request, and a score left open by an earlier cell."""

import enum
import os
import pty
import re
import select
import subprocess
import sys

import pytest

import stavewright as sw
from conftest import SOURCE_DIR

sys.path.append(os.path.join(SOURCE_DIR, "python"))
import header_tables  # noqa: E402

HEADER = os.path.join(SOURCE_DIR, "stavewright", "include", "stavewright", "stavewright.hpp")


class ProgramPitch(enum.IntEnum):
    one = 1
    middle_c = 60


@pytest.fixture
def open_score(workdir):
    sw.header("Calls", echo=False)
    sw.staff_header()
    yield
    sw.abandon_score()


# The per-event routines (read directly, or handed on) and the others alike.
@pytest.mark.parametrize("call, message", [
    (lambda: sw.note(60, "4", dynamics=6), "note() got an unexpected keyword argument 'dynamics' (did you mean 'dynamic'?)"),
    (lambda: sw.staff_header(nmae="Flute"), "staff_header() got an unexpected keyword argument 'nmae' (did you mean 'name'?)"),
    (lambda: sw.note(60, "4", colour=1), "note() got an unexpected keyword argument 'colour'"),
    (lambda: sw.note(60, 4), "note() argument 'duration' must be str, not int (4)"),
    (lambda: sw.note(60.5, "4"), "note() argument 'pitch' must be a stavewright.pitch member or int, not float (60.5)"),
    (lambda: sw.note16(60, 2.0), "note16() argument 'sixteenths' must be int, not float (2.0)"),
    (lambda: sw.tempo("4", 60.0), "tempo() argument 'bpm' must be int, not float (60.0)"),
    (lambda: sw.note(60, "8", dynamic=2**40),
     "note() argument 'dynamic' must be a stavewright.dynamic member or int, not 1099511627776, which lies "
     "outside an int's -2147483648 to 2147483647"),
    (lambda: sw.chord([60, "e"], "8"), "chord() argument 'pitches' must be a list of int, not a list holding str ('e') at index 1"),
    (lambda: sw.chord(60, "8"), "chord() argument 'pitches' must be a list of int, not int (60)"),
    (lambda: sw.note(60, "8", spelling=(6,)),
     "note() argument 'spelling' must be a Spelling or a pair (letter, alteration) or None, not tuple"),
    (lambda: sw.note(60, "4", 5), "note() takes 2 positional arguments but 3 were given (its options are keyword arguments)"),
    (lambda: sw.note(60), "note() missing required argument 'duration'"),
    (lambda: sw.note(60, "4", pitch=62), "note() got multiple values for argument 'pitch'"),
    (lambda: sw.text("dolce", x_offset="1"), "text() argument 'x_offset' must be float or None, not str ('1')"),
    # Another group's constant, where pybind11 alone would take it as the int it is.
    (lambda: sw.note(60, "4", dynamic=sw.clefs.bass),
     "note() argument 'dynamic' must be a stavewright.dynamic member or int, not stavewright.clefs.bass"),
    (lambda: sw.chord([60, 64], "4", arpeggio=sw.articulations.accent),
     "chord() argument 'arpeggio' must be a stavewright.arpeggio member or int, not stavewright.articulations.accent"),
    (lambda: sw.note(sw.clefs.bass, "4"), "note() argument 'pitch' must be a stavewright.pitch member or int, not stavewright.clefs.bass"),
    (lambda: sw.clef(sw.dynamic.f), "clef() argument 'clef_type' must be a stavewright.clefs member or int, not stavewright.dynamic.f"),
    (lambda: sw.dynamics(sw.hairpin.end, sw.hairpin.end),
     "dynamics() argument 'dynamic' must be a stavewright.dynamic member or int, not stavewright.hairpin.end"),
    (lambda: sw.note16(60, sw.dynamic.f), "note16() argument 'sixteenths' must be int, not stavewright.dynamic.f"),
    (lambda: sw.staff_header(staff_type=sw.bar.final_bar), "staff_header() argument 'staff_type' must be a stavewright.staff_type member or int, not stavewright.bar.final_bar"),
    # None where a bool is taken, which pybind11 alone would take as False; an Optional[bool] takes it.
    (lambda: sw.note(60, "4", sharp_flag=None), "note() argument 'sharp_flag' must be bool, not None"),
    (lambda: sw.midi_pitch_to_lp(61, None), "midi_pitch_to_lp() argument 'sharp_flag' must be bool, not None"),
    (lambda: sw.text("dolce", italic=None), "text() argument 'italic' must be bool, not None"),
])
def test_a_refused_argument_is_named_with_what_it_takes(open_score, call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda: sw.note(60, "4", dynamic=sw.dynamic.mp, slur_code=sw.slurs.start, fingering_placement=sw.placement.above),
    lambda: sw.note(sw.pitch.rest, "4", dynamic=5),
    lambda: sw.chord([60, 64], "4", arpeggio=sw.arpeggio.up, pedal=sw.pedal.sustain_on),
    lambda: sw.note16(60, 2, hairpin=sw.hairpin.crescendo),
    lambda: sw.chord16([60, 64], 4, articulation_code=sw.articulations.accent),
])
def test_the_direct_reader_takes_plain_ints_and_its_own_groups_constants(open_score, call):
    before = sw._stavewright._calls_handed_on()
    call()
    assert sw._stavewright._calls_handed_on() == before


@pytest.mark.parametrize("call", [
    lambda: sw.clef(sw.clefs.bass), lambda: sw.clef(2, hidden=None), lambda: sw.clef(1, True),
    lambda: sw.symbol(sw.symbols.trill, None), lambda: sw.stem(sw.direction.up), lambda: sw.end_of_staff(sw.bar.final_bar),
    lambda: sw.note(61, "4", sharp_flag=0), lambda: sw.text("dolce", position=sw.placement.below),
    # A program's own IntEnum is an int like any other.
    lambda: sw.note(ProgramPitch.middle_c, "4", dynamic=ProgramPitch.one), lambda: sw.clef(ProgramPitch.one),
])
def test_the_other_routines_take_plain_ints_their_own_constants_and_none_where_optional(open_score, call):
    call()


def groups_of_the_header():
    header = header_tables.read(HEADER)
    return [(routine, parameter, group)
            for routine, found in header_tables.constant_groups(header).items() for parameter, group in found.items()]


# Every int that the header documents as taking one group's constants, read off the header again here: a
# member of another group is refused before the call, naming the argument; one of its own is not.
@pytest.mark.parametrize("routine, parameter, group", groups_of_the_header())
def test_every_documented_group_refuses_another_groups_constant(workdir, routine, parameter, group):
    other = sw.beam if group != "beam" else sw.mode
    with pytest.raises(TypeError, match=re.escape(f"{routine}() argument '{parameter}' must be a stavewright.{group} member")):
        getattr(sw, routine)(**{parameter: list(other)[0]})
    own = list(getattr(sw, group))[0]
    try:
        getattr(sw, routine)(**{parameter: own})
    except (TypeError, sw.Error) as refused:  # a missing argument, or no score open
        assert f"argument '{parameter}'" not in str(refused)


def test_docstrings_name_python_things():
    assert "a stavewright.dynamic member or int" in sw.note.__doc__
    assert "stavewright.slurs.start or stavewright.slurs.end" in sw.chord.__doc__
    assert "stavewright.Error" in sw.footer.__doc__
    for name in dir(sw._stavewright):
        routine = getattr(sw._stavewright, name)
        if callable(routine) and routine.__doc__ and not name.startswith("_"):
            assert not re.search(r"\w::", routine.__doc__.partition("\n")[2]), name


def test_the_version_is_the_projects():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as cmake:
        assert f"project(Stavewright VERSION {sw.__version__} " in cmake.read()


def test_a_score_left_open_says_how_to_drop_it(workdir):
    sw.header("Left Open", echo=False)  # a cell that raised before its footer
    sw.staff_header()
    for again in (lambda: sw.header("Left Open", echo=False), lambda: sw.score("Left Open", echo=False).__enter__()):
        with pytest.raises(sw.Error) as raised:
            again()
        assert str(raised.value).startswith("header: a score is already open")
        assert "stavewright.abandon_score() drops it" in str(raised.value)
    sw.abandon_score()
    with pytest.raises(sw.Error) as raised:  # another refusal has nothing to add
        sw.header("  ")
    assert "abandon_score" not in str(raised.value)
    sw.header("Left Open", echo=False)
    sw.abandon_score()


SCRIPT = """
import stavewright as sw
with sw.score("Piped", open_pdf=False, clear_screen=False, engrave=False, echo=False, **{options}) as s:
    sw.staff_header()
    sw.note(60, "4")
    sw.end_of_staff()
print("done", s.result.score_file)
"""
CLOSING = " Thank you for using the Stavewright v"
PROMPT = "Please hit <ENTER> to quit..."


# score() waits for ENTER only where standard input is a terminal: an open pipe that nobody writes to, an
# empty file or none at all, and the script goes on.
@pytest.mark.parametrize("stdin, options, closing", [
    (subprocess.PIPE, {}, True),
    (subprocess.DEVNULL, {}, True),
    ("closed", {}, True),
    (subprocess.PIPE, {"quiet": True}, False),
])
def test_score_goes_on_where_nobody_can_press_enter(workdir, stdin, options, closing):
    script = SCRIPT.format(options=options)
    if stdin == "closed":
        script = "import sys; sys.stdin.close()\n" + script
        stdin = subprocess.DEVNULL
    ran = subprocess.Popen([sys.executable, "-c", script], cwd=workdir, stdin=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    # The pipe stays open until the script has ended: a wait for ENTER would never end.
    out, err = ran.communicate(timeout=120) if ran.stdin is None else (ran.stdout.read(), ran.stderr.read())
    ran.wait(timeout=120)
    out = out.decode()
    assert ran.returncode == 0, err
    assert out.endswith("done Piped.LY\n")
    assert (CLOSING in out) == closing
    assert PROMPT not in out


def test_score_waits_for_enter_on_a_terminal(workdir):
    primary, secondary = pty.openpty()
    ran = subprocess.Popen([sys.executable, "-c", SCRIPT.format(options={})], cwd=workdir, stdin=secondary,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(secondary)
    seen = b""
    while PROMPT.encode() not in seen:
        assert select.select([ran.stdout], [], [], 120)[0], seen
        chunk = os.read(ran.stdout.fileno(), 4096)
        assert chunk, seen
        seen += chunk
    assert ran.poll() is None  # at the prompt, waiting
    os.write(primary, b"\n")
    out = seen + ran.stdout.read()
    assert ran.wait(timeout=120) == 0, ran.stderr.read()
    os.close(primary)
    assert out.decode().endswith("done Piped.LY\n")


def test_the_stub_names_what_the_package_has():
    import ast

    with open(os.path.join(os.path.dirname(sw.__file__), "__init__.pyi"), encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    stubbed = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    stubbed |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    public = {name for name, value in vars(sw).items()
              if not name.startswith("_") and (callable(value) or isinstance(value, type))}
    assert public <= stubbed
    assert "__version__" in stubbed
    # score() as the stub states it: wait_for_enter None, the other footer options at their C++ defaults.
    score = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "score")
    init = next(node for node in score.body if isinstance(node, ast.FunctionDef) and node.name == "__init__")
    defaults = {arg.arg: ast.literal_eval(value) for arg, value in zip(init.args.kwonlyargs, init.args.kw_defaults)}
    assert defaults["wait_for_enter"] is None and defaults["quiet"] is False and defaults["engrave"] is True
    assert all(isinstance(getattr(sw, name), type) and issubclass(getattr(sw, name), enum.IntEnum)
               for name in sw._stavewright._groups["note"].values())
