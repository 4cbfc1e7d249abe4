"""Write LilyPond scores from plain calls, at the speed of the C++ library underneath.

Every routine of the C++ header is here under its own name, with its required arguments positional and its
options as keyword arguments: ``note(62, "8.", dynamic=dynamic.mp, slur_code=slurs.start)``. The named
constants are IntEnum classes (``dynamic.mp``, ``clefs.bass``), the library's errors raise ``Error``, and
``score()`` is a context manager that runs header and footer (or abandon_score when its block raises). An
argument of the wrong kind raises TypeError naming the routine, the argument and what it takes; an int that
takes one group's constants refuses another group's (``dynamic=clefs.bass``), and a bool refuses None.

The echo goes to the C library's standard output, which has its own buffer beside Python's ``sys.stdout``:
header flushes ``sys.stdout`` first and footer and abandon_score flush the echo afterwards, so a program's own
prints keep their place before and after a score. Between the two, where standard output is a pipe or a file,
call ``flush_echo()`` before printing from Python (on a terminal both are line-buffered and stay in order).
"""

import difflib as _difflib
import enum as _enum
import functools as _functools
import sys as _sys

from . import _stavewright
from ._stavewright import *  # noqa: F401,F403  (the routines, one per public C++ routine)
from ._stavewright import (Engraving, Error, Spelling, Warning, _constants, _groups, _options, abandon_score, footer,
                           header, score_file_write, show)

__version__ = _stavewright.__version__

# Error is the package's, whichever module defines it.
Error.__module__ = __name__


def _make_enums():
    groups = {}
    for group, name, value in _constants:
        groups.setdefault(group, []).append((name, value))
    return {group: _enum.IntEnum(group, members, module=__name__) for group, members in groups.items()}


# The named constants of the C++ header's small namespaces, under the same names: stavewright.dynamic.mp.
_group_classes = _make_enums()
_own_classes = frozenset(_group_classes.values())
globals().update(_group_classes)
del _make_enums


# What a routine takes, read off its signature as pybind11 writes it on the docstring's first line, and the
# groups of constants of its ints (_groups, read off the header's comments): a call that the binding
# refuses is explained in terms of the argument it got wrong, and a value that the binding would take but
# the routine does not (another group's constant, None for a bool) is refused before it is called.

def _split(text):
    parts, depth, current = [], 0, ""
    for char in text:
        depth += char in "[("
        depth -= char in "])"
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    return parts + [current.strip()] if current.strip() else parts


@_functools.lru_cache(maxsize=None)
def _parameters(routine):
    """(name, annotation, required, keyword only) of each parameter, in order."""
    signature = getattr(_stavewright, routine).__doc__.partition("\n")[0]
    parameters, keyword_only = [], False
    for part in _split(signature[signature.index("(") + 1:signature.rindex(")")]):
        if part == "*":
            keyword_only = True
            continue
        name, _, rest = part.partition(":")
        annotation, has_default, _ = rest.partition("=")
        parameters.append((name.strip(), annotation.strip().replace("stavewright._stavewright.", ""),
                           not has_default, keyword_only))
    return tuple(parameters)


def _takes(annotation, group):
    """What a parameter takes, in words."""
    if annotation.startswith("Optional["):
        return _takes(annotation[len("Optional["):-1], group) + " or None"
    if annotation.startswith("List["):
        return "a list of " + _takes(annotation[len("List["):-1], None)
    if annotation == "int" and group:
        return f"a stavewright.{group} member or int"
    if annotation == "Spelling":
        return "a Spelling or a pair (letter, alteration)"
    return annotation


def _ours(value):
    """Whether `value` is one of the package's named constants (a program's own IntEnum is an int here)."""
    return type(value) in _own_classes


def _given(value):
    if _ours(value):
        return f"stavewright.{type(value).__name__}.{value.name}"
    if value is None:
        return "None"
    if isinstance(value, (int, float, str, bytes)):
        return f"{type(value).__name__} ({value!r:.40})"
    return type(value).__name__


def _fault(value, annotation, group, everything):
    """What `value` is, in words, where a parameter of `annotation` (taking `group`'s constants) does not
    take it; None where it does. Without `everything`, only what the binding itself would take: a
    constant of another group, and None for a bool."""
    if annotation.startswith("Optional["):
        return None if value is None else _fault(value, annotation[len("Optional["):-1], group, everything)
    if annotation == "bool":
        fits = value is not None and (not everything or isinstance(value, (int, float)))
    elif annotation == "int":
        if _ours(value):
            fits = type(value) is _group_classes.get(group)
        else:
            if everything and isinstance(value, int) and not -2**31 <= value < 2**31:
                return f"{value}, which lies outside an int's -2147483648 to 2147483647"
            fits = not everything or isinstance(value, int)
    elif not everything:
        return None
    elif annotation == "str":
        fits = isinstance(value, (str, bytes))
    elif annotation == "float":
        fits = isinstance(value, (int, float))
    elif annotation.startswith("List["):
        if isinstance(value, (str, bytes)) or not isinstance(value, (list, tuple)):
            return _given(value)
        for index, item in enumerate(value):
            if (fault := _fault(item, annotation[len("List["):-1], None, True)) is not None:
                return f"a {type(value).__name__} holding {fault} at index {index}"
        return None
    elif annotation == "Spelling":
        fits = isinstance(value, Spelling) or (
            isinstance(value, (list, tuple)) and len(value) == 2 and all(isinstance(v, int) for v in value))
    else:
        return None
    return None if fits else _given(value)


def _faults(routine, args, kwargs, everything):
    """The first argument of the call that the routine does not take, in words."""
    parameters = _parameters(routine)
    groups = _groups.get(routine, {})
    values = dict(zip((name for name, _, _, keyword_only in parameters if not keyword_only), args))
    values.update(kwargs)
    for name, annotation, _, _ in parameters:
        if name in values and (fault := _fault(values[name], annotation, groups.get(name), everything)):
            return f"{routine}() argument '{name}' must be {_takes(annotation, groups.get(name))}, not {fault}"
    return None


def _check_call(routine, args, kwargs):
    if message := _faults(routine, args, kwargs, everything=False):
        raise TypeError(message)


def _explain_call(routine, args, kwargs):
    """Why the binding refused a call, as Python says it of its own functions; None where this reading
    finds no fault, and the binding's own message stands."""
    parameters = _parameters(routine)
    names = [name for name, _, _, _ in parameters]
    positional = [name for name, _, _, keyword_only in parameters if not keyword_only]
    if len(args) > len(positional):
        options = " (its options are keyword arguments)" if len(positional) < len(names) else ""
        return (f"{routine}() takes {len(positional)} positional argument{'s' * (len(positional) != 1)} but "
                f"{len(args)} were given{options}")
    for name in kwargs:
        if name not in names:
            close = _difflib.get_close_matches(name, names, n=1)
            guess = f" (did you mean '{close[0]}'?)" if close else ""
            return f"{routine}() got an unexpected keyword argument '{name}'{guess}"
        if name in positional[:len(args)]:
            return f"{routine}() got multiple values for argument '{name}'"
    for name, _, required, _ in parameters:
        if required and name not in kwargs and name not in positional[:len(args)]:
            return f"{routine}() missing required argument '{name}'"
    return _faults(routine, args, kwargs, everything=True)


_stavewright._register_checks(_check_call, _explain_call, _group_classes)


_AUDIO_TYPES = {".wav": "audio/wav", ".flac": "audio/flac", ".ogg": "audio/ogg"}


def _engraving_html(made):
    """An engraving as a notebook shows it: the pages (SVG inline, else PNG), an audio player where audio
    was rendered, and the files in a line; a score written but not engraved shows its file only."""
    import base64
    import html
    import os

    parts = ['<div class="stavewright-engraving">']
    if made.svg_pages:
        for page in made.svg_pages:
            with open(page, encoding="utf-8") as svg:
                text = svg.read()
            # The page without its XML declaration, so that it can stand inside HTML.
            start = text.find("<svg")
            parts.append(f'<div class="stavewright-page">{text[start if start >= 0 else 0:]}</div>')
    else:
        for page in made.png_pages:
            with open(page, "rb") as png:
                data = base64.b64encode(png.read()).decode("ascii")
            parts.append(f'<img class="stavewright-page" alt="{html.escape(page)}" '
                         f'src="data:image/png;base64,{data}"/>')
    if made.audio:
        kind = _AUDIO_TYPES.get(os.path.splitext(made.audio)[1], "audio/wav")
        with open(made.audio, "rb") as sound:
            data = base64.b64encode(sound.read()).decode("ascii")
        parts.append(f'<audio controls src="data:{kind};base64,{data}"></audio>')
    files = [made.score_file] + [f for f in (made.pdf, made.midi, made.audio) if f]
    parts.append("<p>" + ", ".join(html.escape(f) for f in files) +
                 ("" if made.engraved else " (written, not engraved)") + "</p></div>")
    return "\n".join(parts)


def _engraving_mimebundle(made, include=None, exclude=None):
    bundle = {"text/plain": repr(made), "text/html": _engraving_html(made)}
    if made.png_pages and not made.svg_pages:
        import base64
        with open(made.png_pages[0], "rb") as png:
            bundle["image/png"] = base64.b64encode(png.read()).decode("ascii")
    return bundle


# In a notebook an engraving shows its pages and plays its audio; elsewhere its short text form stands.
Engraving._repr_html_ = _engraving_html
Engraving._repr_mimebundle_ = _engraving_mimebundle


class _ScoreFile:
    """The open score file as a write-only text file: print(..., file=stavewright.score_file())."""

    def write(self, text):
        score_file_write(text)
        return len(text)

    def flush(self):
        pass

    def writable(self):
        return True


def score_file():
    """The open score file for lines of the program's own between header() and footer(); writes to it are
    not echoed, and raise Error without a score in progress."""
    return _ScoreFile()


def _score_init(header_options, footer_options):
    """score.__init__(self, title, *, <the header's options>, <the footer's options>) with the module's
    keywords and defaults, which follow the header's options structs. It is made from its source, as
    dataclasses makes an __init__, so that its signature, defaults and errors are those of a def."""
    def as_dict(options):
        return "dict(" + ", ".join(f"{name}={name}" for name, _ in options) + ")"

    keywords = ", ".join(name for name, _ in header_options + footer_options)
    source = (f"def __init__(self, title, *, {keywords}):\n"
              "    self.title = title\n"
              f"    self.header_options = {as_dict(header_options)}\n"
              f"    self.footer_options = {as_dict(footer_options)}\n")
    namespace = {}
    exec(source, {}, namespace)  # noqa: S102  (the source holds the module's keyword names only)
    init = namespace["__init__"]
    init.__kwdefaults__ = dict(header_options + footer_options)
    init.__module__, init.__qualname__ = __name__, "score.__init__"
    return init


def _stdin_is_a_terminal():
    try:
        return _sys.stdin is not None and _sys.stdin.isatty()
    except (ValueError, OSError):  # closed or detached
        return False


class score:
    """``with score("Title", composer=..., open_pdf=False) as s:`` runs header with the header options on
    entry and, when the block ends, footer with the footer options; when the block raises, abandon_score
    instead, and the exception goes on. A footer that raises abandons the score too, so that the working
    directory is free again. What footer made (an Engraving) stays on the object as ``result``.

    footer's options keep their defaults but one: ``wait_for_enter`` is None, which waits for ENTER only
    where ``sys.stdin`` is a terminal, so that a script whose standard input is a pipe, a file or nothing
    never stops at the prompt; True or False decides it. ``quiet=True`` leaves out the closing lines (four
    per score), which a program writing many scores may not want; they are kept by default, on a pipe as on
    a terminal, as the result (``result``) says the same. ``s.show()`` engraves the score so far for a look
    (an Engraving of its pages), between staves."""

    __init__ = _score_init(_options["header"], _options["footer"])
    __init__.__kwdefaults__["wait_for_enter"] = None
    result = None

    def __enter__(self):
        header(self.title, **self.header_options)
        return self

    def show(self, **options):
        """A look at the score so far (``show()``), between its staves: an Engraving of preview pages, which a
        notebook shows inline."""
        return show(**options)

    def __exit__(self, exc_type, exc, traceback):
        if exc_type is not None:
            abandon_score()
            return False
        options = dict(self.footer_options)
        if options["wait_for_enter"] is None:
            options["wait_for_enter"] = _stdin_is_a_terminal()
        try:
            self.result = footer(**options)
        except BaseException:
            abandon_score()
            raise
        return False


del _score_init
