"""Reads the public header and writes what the Python module takes from it.

The routines' docstrings come from their /// comments, the named constants from the small namespaces, and the
fields of every options struct (their names, in their order) from the struct's declaration, so that none of
them is copied by hand into the binding and all follow the header when it changes: the binding makes each
routine's keyword arguments, their defaults, the struct it fills and the direct reader's keyword table from
these fields (python/option_fields.hpp). The same reading serves the tests that hold the module against the
header: every public routine has its Python counterpart, with the header's parameters and fields (names,
types, defaults).

    header_tables.py <stavewright.hpp> <generated header>
"""

import collections
import re
import sys

ROUTINE = re.compile(r"^(?:void|std::string|std::ostream&|Engraving)\s+(\w+)\(")
DECLARATION = re.compile(r"^(?:void|std::string|std::ostream&|Engraving)\s+\w+\((.*)\)\s*;$")
PARAMETER = re.compile(r"^(?P<type>.+?)\s*\b(?P<name>\w+)(?:\s*=\s*(?P<default>.+))?$")
CONSTANT = re.compile(r"^constexpr int (\w+) = (-?\d+);")
NAMESPACE = re.compile(r"^namespace (\w+) \{")
STRUCT = re.compile(r"^struct (\w+) \{")
FIELD = re.compile(r"^\s*(?P<type>[\w:<>, ]+?)\s+(?P<name>\w+)\s*"
                   r"(?:\{(?P<braced>[^}]*)\}|=\s*(?P<assigned>[^;,{}]*?))?\s*;\s*(?:///<\s*(?P<doc>.*))?$")
OPTIONS = re.compile(r"^const (\w+Options)&$")

# A field: its C++ type as the header writes it, its name, its initializer (None where the field is
# value-initialized, as by "{}") and its comment.
Field = collections.namedtuple("Field", "type name default doc")
# A parameter of a routine's first declaration: type, name and default (None for a required one).
Parameter = collections.namedtuple("Parameter", "type name default")
# A routine: its doc comment (followed by its options' field comments), its parameters before the options
# struct, and the options struct's name (None for a routine without one).
Routine = collections.namedtuple("Routine", "doc parameters options")
Header = collections.namedtuple("Header", "routines structs constants")


class HeaderError(Exception):
    """A declaration of the header that this reading does not know, which the binding would otherwise miss."""


def read_structs(header_path):
    """The fields of each struct in declaration order. Every declaration inside a struct must read as a
    field: one that does not stops the build instead of leaving a field out of the binding."""
    structs = {}
    name = None
    doc = []
    pending = ""
    with open(header_path, encoding="utf-8") as header:
        for number, line in enumerate(header, 1):
            line = line.rstrip("\n")
            stripped = line.strip()
            if match := STRUCT.match(line):
                name, structs[match.group(1)], doc, pending = match.group(1), [], [], ""
            elif name and line.startswith("};"):
                name = None
            elif name and stripped.startswith("///") and not stripped.startswith("///<"):
                doc.append(stripped[3:].strip())
            elif name and not pending and stripped.startswith("///<") and structs[name]:
                last = structs[name][-1]  # the comment of the field above, carried on to this line
                structs[name][-1] = last._replace(doc=f"{last.doc} {stripped[4:].strip()}".strip())
            elif name and not pending and (not stripped or stripped.startswith("//")):
                continue
            elif name:
                pending += line if not pending else " " + stripped
                if ";" not in pending:
                    continue  # a declaration wrapped onto the next line
                match = FIELD.match(pending)
                if not match:
                    raise HeaderError(f"{header_path}:{number}: {name}: not a field: {pending.strip()}")
                default = match.group("assigned") or match.group("braced") or None
                structs[name].append(Field(" ".join(match.group("type").split()), match.group("name"),
                                           default, " ".join(doc + [match.group("doc") or ""]).strip()))
                doc, pending = [], ""
    return structs


def split_parameters(text):
    """The parameters of a declaration (or of a Python signature), split at the commas outside <>, (), {}
    and []."""
    parts, depth, current = [], 0, ""
    for char in text:
        depth += char in "<({["
        depth -= char in ">)}]"
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def read_routine(declaration):
    """The parameters and the options struct of one declaration, "void note(int pitch, ...);"."""
    parameters, options = [], None
    if not (whole := DECLARATION.match(declaration)):
        raise HeaderError(f"not a declaration: {declaration}")
    for part in split_parameters(whole.group(1)):
        if not (match := PARAMETER.match(part)):
            raise HeaderError(f"not a parameter: {part} in {declaration}")
        if found := OPTIONS.match(match.group("type")):
            options = found.group(1)
        else:
            parameters.append(Parameter(match.group("type"), match.group("name"), match.group("default")))
    return parameters, options


def read(header_path):
    """Routines in header order, each with its first declaration's doc comment (followed by the comments of
    its options struct's fields) and parameters; the structs' fields; the constants by namespace, as (name,
    value), in header order."""
    structs = read_structs(header_path)
    routines = {}
    constants = {}
    doc = []
    namespace = None
    declaration = None  # a routine's declaration, gathered over the lines it wraps onto
    with open(header_path, encoding="utf-8") as header:
        for line in header:
            line = line.rstrip("\n")
            stripped = line.strip()
            if declaration is not None:
                declaration += " " + stripped
            elif stripped.startswith("///") and not stripped.startswith("///<"):
                doc.append(stripped[3:].strip())
                continue
            elif (match := ROUTINE.match(line)) and match.group(1) not in routines:
                name, declaration, text = match.group(1), stripped, " ".join(doc)
            if declaration is not None and ";" in declaration:
                parameters, options = read_routine(declaration[:declaration.index(";") + 1])
                if options:
                    text += "\n\nKeyword arguments (" + options + "):\n" + "\n".join(
                        f"    {field.name}: {field.doc}" for field in structs[options])
                routines[name] = Routine(text, parameters, options)
                declaration = None
            if match := NAMESPACE.match(line):
                namespace = match.group(1)
                constants[namespace] = []
            elif namespace and (match := CONSTANT.match(line)):
                constants[namespace].append((match.group(1), int(match.group(2))))
            elif line.startswith("}  // namespace"):
                namespace = None
            if declaration is None:
                doc = []
    return Header(routines, structs, constants)


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def fields_table(struct, fields):
    """Fields<stavewright::X>::list: the name and member of every field, in declaration order."""
    qualified = "stavewright::" + struct
    entries = ",\n".join(f"        Field{{{cxx_string(field.name)}, &{qualified}::{field.name}}}"
                          for field in fields)
    return [f"template <> struct Fields<{qualified}> {{", "    static constexpr std::tuple list{", entries,
            "    };", "};"]


def write(header, out_path):
    lines = ["// Generated from stavewright.hpp by python/header_tables.py; do not edit.", "#pragma once",
             "#include <string_view>", "#include <tuple>", "#include \"stavewright/stavewright.hpp\"",
             "namespace stavewright_python {", "struct Doc { std::string_view routine, text; };",
             "inline constexpr Doc docs[] = {"]
    lines += [f"    {{{cxx_string(name)}, {cxx_string(routine.doc)}}},"
              for name, routine in header.routines.items()]
    lines += ["};", "struct Constant { std::string_view group, name; int value; };",
              "inline constexpr Constant constants[] = {"]
    for group, members in header.constants.items():
        lines += [f"    {{\"{group}\", \"{name}\", stavewright::{group}::{name}}}," for name, _ in members]
    lines += ["};",
              "// A field of an options struct: its name, which is its keyword in Python, and the member.",
              "template <class Options, class Value> struct Field {",
              "    using value_type = Value;", "    const char* name;", "    Value Options::*member;", "};",
              "template <class Options, class Value>",
              "Field(const char*, Value Options::*) -> Field<Options, Value>;",
              "// The fields of each options struct that a routine takes.",
              "template <class Options> struct Fields;"]
    taken = dict.fromkeys(routine.options for routine in header.routines.values() if routine.options)
    for struct in taken:
        lines += fields_table(struct, header.structs[struct])
    lines += ["}  // namespace stavewright_python", ""]
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    try:
        write(read(sys.argv[1]), sys.argv[2])
    except HeaderError as error:
        sys.exit(f"header_tables.py: {error}")
