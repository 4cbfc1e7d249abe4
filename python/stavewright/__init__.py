"""Write LilyPond scores from plain calls, at the speed of the C++ library underneath.

Every routine of the C++ header is here under its own name, with its required arguments positional and its
options as keyword arguments: ``note(62, "8.", dynamic=dynamic.mp, slur_code=slurs.start)``. The named
constants are IntEnum classes (``dynamic.mp``, ``clefs.bass``), the library's errors raise ``Error``, and
``score()`` is a context manager that runs header and footer (or abandon_score when its block raises).

The echo goes to the C library's standard output, which has its own buffer beside Python's ``sys.stdout``:
header flushes ``sys.stdout`` first and footer and abandon_score flush the echo afterwards, so a program's own
prints keep their place before and after a score. Between the two, where standard output is a pipe or a file,
call ``flush_echo()`` before printing from Python (on a terminal both are line-buffered and stay in order).
"""

import enum as _enum

from ._stavewright import *  # noqa: F401,F403  (the routines, one per public C++ routine)
from ._stavewright import Error, _constants, abandon_score, footer, header, score_file_write

# Error is the package's, whichever module defines it.
Error.__module__ = __name__


def _make_enums():
    groups = {}
    for group, name, value in _constants:
        groups.setdefault(group, []).append((name, value))
    return {group: _enum.IntEnum(group, members, module=__name__) for group, members in groups.items()}


# The named constants of the C++ header's small namespaces, under the same names: stavewright.dynamic.mp.
globals().update(_make_enums())
del _make_enums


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


class score:
    """``with score("Title", composer=..., open_pdf=False) as s:`` runs header with the header options on
    entry and, when the block ends, footer with the footer options; when the block raises, abandon_score
    instead, and the exception goes on. A footer that raises abandons the score too, so that the working
    directory is free again."""

    def __init__(self, title, *, composer=None, subtitle=None, dedication=None, version=None, file_name=None,
                 markup_title=False, output_directory=None, echo=True, musicxml=False, split_notes=False, pdf=True,
                 midi=True,
                 polymetric=False, articulate=False, open_pdf=True, clear_screen=True, wait_for_enter=True,
                 strict=False):
        self.title = title
        self.header_options = dict(composer=composer, subtitle=subtitle, dedication=dedication, version=version,
                                   file_name=file_name, markup_title=markup_title,
                                   output_directory=output_directory, echo=echo, musicxml=musicxml)
        self.footer_options = dict(split_notes=split_notes, pdf=pdf, midi=midi, polymetric=polymetric,
                                   articulate=articulate, open_pdf=open_pdf, clear_screen=clear_screen,
                                   wait_for_enter=wait_for_enter, strict=strict)

    def __enter__(self):
        header(self.title, **self.header_options)
        return self

    def __exit__(self, exc_type, exc, traceback):
        if exc_type is not None:
            abandon_score()
            return False
        try:
            footer(**self.footer_options)
        except BaseException:
            abandon_score()
            raise
        return False
