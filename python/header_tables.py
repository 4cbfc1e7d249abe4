"""Reads the public header and writes what the Python module takes from it.

The routines' docstrings come from their /// comments and the named constants from the small namespaces, so
that neither is copied by hand into the binding and both follow the header when it changes. The same reading
serves the test that every public routine has its Python counterpart.

    header_tables.py <stavewright.hpp> <generated header>
"""

import re
import sys

ROUTINE = re.compile(r"^(?:void|std::string|std::ostream&)\s+(\w+)\(")
CONSTANT = re.compile(r"^constexpr int (\w+) = (-?\d+);")
NAMESPACE = re.compile(r"^namespace (\w+) \{")


STRUCT = re.compile(r"^struct (\w+) \{")
FIELD = re.compile(r"^\s+[\w:<>, ]+?\b(\w+)\s*(?:\{[^}]*\}|=[^;]*)?;\s*(?:///<\s*(.*))?$")
OPTIONS = re.compile(r"const (\w+Options)& options")


def read_fields(header_path):
    """The fields of each options struct with their comments, in declaration order."""
    structs = {}
    name = None
    doc = []
    pending = ""
    with open(header_path, encoding="utf-8") as header:
        for line in header:
            line = line.rstrip("\n")
            if match := STRUCT.match(line):
                name, structs[match.group(1)], doc, pending = match.group(1), [], [], ""
            elif name and line.startswith("};"):
                name = None
            elif name and line.strip().startswith("///") and not line.strip().startswith("///<"):
                doc.append(line.strip()[3:].strip())
            elif name:
                pending += line if not pending else " " + line.strip()
                if ";" not in pending:
                    continue  # a declaration wrapped onto the next line
                if match := FIELD.match(pending):
                    structs[name].append((match.group(1), " ".join(doc + [match.group(2) or ""]).strip()))
                doc, pending = [], ""
    return structs


def read(header_path):
    """Routines in header order with their doc comment (the first declaration's, followed by the comments of
    its options struct's fields), and the constants by namespace, in header order."""
    structs = read_fields(header_path)
    routines = {}
    constants = {}
    doc = []
    namespace = None
    with open(header_path, encoding="utf-8") as header:
        for line in header:
            line = line.rstrip("\n")
            stripped = line.strip()
            if stripped.startswith("///") and not stripped.startswith("///<"):
                doc.append(stripped[3:].strip())
                continue
            match = ROUTINE.match(line)
            if match and match.group(1) not in routines:
                text = " ".join(doc)
                if options := OPTIONS.search(line):
                    text += "\n\nKeyword arguments (" + options.group(1) + "):\n" + "\n".join(
                        f"    {field}: {field_doc}" for field, field_doc in structs[options.group(1)])
                routines[match.group(1)] = text
            if match := NAMESPACE.match(line):
                namespace = match.group(1)
                constants[namespace] = []
            elif namespace and (match := CONSTANT.match(line)):
                constants[namespace].append(match.group(1))
            elif line.startswith("}  // namespace"):
                namespace = None
            doc = []
    return routines, constants


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def write(routines, constants, out_path):
    lines = ["// Generated from stavewright.hpp by python/header_tables.py; do not edit.", "#pragma once",
             "#include <string_view>", "#include \"stavewright/stavewright.hpp\"",
             "namespace stavewright_python {", "struct Doc { std::string_view routine, text; };",
             "inline constexpr Doc docs[] = {"]
    lines += [f"    {{{cxx_string(name)}, {cxx_string(text)}}}," for name, text in routines.items()]
    lines += ["};", "struct Constant { std::string_view group, name; int value; };",
              "inline constexpr Constant constants[] = {"]
    for group, names in constants.items():
        lines += [f"    {{\"{group}\", \"{name}\", stavewright::{group}::{name}}}," for name in names]
    lines += ["};", "}  // namespace stavewright_python", ""]
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    write(*read(sys.argv[1]), sys.argv[2])
