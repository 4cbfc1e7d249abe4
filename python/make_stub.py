"""Writes the package's stub (__init__.pyi) from the built module, so that editors complete and check the calls.

pybind11 puts each routine's signature on the first line of its docstring; the enums and the package's own
Python pieces are read off the package itself.

    PYTHONPATH=<build>/python make_stub.py <stub path>
"""

import enum
import inspect
import sys

# The built package, not the sources beside this script.
sys.path.pop(0)
import stavewright  # noqa: E402
from stavewright import _stavewright  # noqa: E402


def routine_stubs():
    for name in sorted(vars(_stavewright)):
        routine = getattr(_stavewright, name)
        if name.startswith("_") or not callable(routine) or isinstance(routine, type):
            continue
        signature, _, doc = routine.__doc__.partition("\n")
        # The module's own classes are the package's names in the stub.
        signature = signature.replace("stavewright._stavewright.", "")
        yield f"def {signature}:\n    {doc.strip()!r}\n    ..."


def class_stubs():
    """The value classes of the module (Spelling): their fields and constructors."""
    spelling = _stavewright.Spelling
    yield (f"class Spelling:\n    {spelling.__doc__!r}\n    letter: int\n    alteration: int\n"
           "    @overload\n    def __init__(self, letter: int, alteration: int = 0) -> None: ...\n"
           "    @overload\n    def __init__(self, pair: Sequence[int]) -> None: ...")


# What footer returns, read-only records; the fields' types as module.cpp binds them from the header's
# Warning and Engraving.
RECORDS = {
    "Warning": (("file", "str"), ("line", "int"), ("column", "int"), ("about_input", "bool"), ("text", "str")),
    "Engraving": (("score_file", "str"), ("pdf", "Optional[str]"), ("midi", "Optional[str]"),
                  ("log", "Optional[str]"), ("warnings", "List[Warning]"), ("engraved", "bool"),
                  ("through_service", "bool"), ("seconds", "float"), ("svg_pages", "List[str]"),
                  ("png_pages", "List[str]"), ("audio", "Optional[str]"), ("audio_seconds", "float"),
                  ("musicxml", "Optional[str]")),
}


def record_stubs():
    for name, fields in RECORDS.items():
        record = getattr(_stavewright, name)
        bound = sorted(field for field in vars(record) if not field.startswith("_"))
        if bound != sorted(field for field, _ in fields):
            sys.exit(f"make_stub.py: {name} has the fields {bound}, the stub others")
        lines = "\n".join(f"    @property\n    def {field}(self) -> {kind}: ..." for field, kind in fields)
        yield f"class {name}:\n    {record.__doc__!r}\n{lines}"


def enum_stubs():
    for name, value in vars(stavewright).items():
        if isinstance(value, type) and issubclass(value, enum.IntEnum):
            members = "\n".join(f"    {member.name} = {member.value}" for member in value)
            yield f"class {name}(IntEnum):\n{members}"


def python_stubs():
    yield "__version__: str"
    yield "class Error(Exception): ..."
    yield ("class _ScoreFile:\n    def write(self, text: str) -> int: ...\n    def flush(self) -> None: ...\n"
           "    def writable(self) -> bool: ...")
    yield f"def score_file() -> _ScoreFile:\n    {stavewright.score_file.__doc__!r}\n    ..."
    init = str(inspect.signature(stavewright.score.__init__)).replace("(self, title,", "(self, title: str,")
    yield (f"class score:\n    {stavewright.score.__doc__!r}\n    def __init__{init} -> None: ...\n"
           "    def __enter__(self) -> score: ...\n    def __exit__(self, *exc: object) -> bool: ...\n"
           f"    def show(self, **options: object) -> Engraving:\n        {stavewright.score.show.__doc__!r}\n        ...")


def main(path):
    parts = ["# Generated from the built module by python/make_stub.py; do not edit.",
             "from enum import IntEnum\nfrom typing import List, Optional, Sequence, overload"]
    parts += list(enum_stubs()) + list(class_stubs()) + list(record_stubs()) + list(python_stubs()) + list(routine_stubs())
    with open(path, "w", encoding="utf-8") as stub:
        stub.write("\n\n".join(parts) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
