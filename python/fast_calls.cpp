// Direct bindings of the routines that a program calls once per event.
//
// pybind11 converts every argument of a call, the defaults of the keyword arguments not given included, and
// tries each overload in turn; for note() with its nine options that is most of the time a call takes from
// Python. Here the call is read straight off the vectorcall arguments: the options struct starts at its C++
// defaults and takes only the keywords given, from a table of every field that the build reads off the header
// (option_fields.hpp). Whatever this reader does not take as it stands (a required argument by keyword, a
// float for an int, a sequence other than a list or tuple, an unknown keyword, a field of a type that has no
// reader here) goes to the pybind11 binding unchanged, so that conversions and error messages stay
// pybind11's.

#include "fast_calls.hpp"

#include <pybind11/stl.h>

#include <array>
#include <climits>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "option_fields.hpp"
#include "stavewright/stavewright.hpp"

namespace py = pybind11;
namespace sw = stavewright;

namespace stavewright_python {
namespace {

PyObject* error_type = nullptr;
// Calls handed to the pybind11 binding, which the tests read to see that the common calls are read here.
std::size_t handed_on = 0;

// The readers of a keyword's value, one per type of field. A field of any other type goes to pybind11.
template <class Value>
bool take(PyObject*, Value&) {
    return false;
}
template <class Value>
bool take(PyObject* value, std::optional<Value>& out);
template <class Value>
bool take(PyObject* value, std::vector<Value>& out);

// An int of one digit (30 bits: every pitch, code and length a call passes) is read in place, as CPython's
// own inline functions read it; a larger one through the call.
[[gnu::always_inline]] inline bool take(PyObject* value, int& out) {
    if (!PyLong_Check(value)) return false;  // also an IntEnum member
#if PY_VERSION_HEX >= 0x030C0000
    if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(value))) {
        const Py_ssize_t number = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(value));
        if (number >= INT_MIN && number <= INT_MAX) {
            out = static_cast<int>(number);
            return true;
        }
    }
#elif PY_VERSION_HEX >= 0x030B0000
    const Py_ssize_t digits = Py_SIZE(value);
    if (digits >= -1 && digits <= 1) {
        const auto digit = static_cast<long>(reinterpret_cast<PyLongObject*>(value)->ob_digit[0]);
        if (digit <= INT_MAX) {
            out = static_cast<int>(digits * digit);
            return true;
        }
    }
#endif
    int overflow = 0;
    const long number = PyLong_AsLongAndOverflow(value, &overflow);
    if (overflow != 0 || number < INT_MIN || number > INT_MAX) return false;
    out = static_cast<int>(number);
    return true;
}

bool take(PyObject* value, bool& out) {
    if (!PyBool_Check(value)) return false;
    out = value == Py_True;
    return true;
}

[[gnu::always_inline]] inline bool take(PyObject* value, std::string_view& out) {
    if (!PyUnicode_Check(value)) return false;
    // An ASCII string (every duration) is its own UTF-8: its characters are read in place.
    if (PyUnicode_IS_COMPACT_ASCII(value)) {
        out = std::string_view(static_cast<const char*>(PyUnicode_DATA(value)),
                               static_cast<std::size_t>(PyUnicode_GET_LENGTH(value)));
        return true;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) {
        PyErr_Clear();  // the pybind11 binding reports it
        return false;
    }
    out = std::string_view(text, static_cast<std::size_t>(size));
    return true;
}

// Reals and texts are in no per-event struct yet; their readers are here for the field that brings one.
[[maybe_unused]] bool take(PyObject* value, double& out) {
    if (!PyFloat_Check(value)) return false;  // an int is converted by pybind11
    out = PyFloat_AS_DOUBLE(value);
    return true;
}

[[maybe_unused]] bool take(PyObject* value, std::string& out) {
    std::string_view text;
    if (!take(value, text)) return false;
    out = text;
    return true;
}

// A Spelling, or a pair (letter, alteration) as a tuple or a list, as pybind11 converts one.
bool take(PyObject* value, sw::Spelling& out) {
    if (PyTuple_Check(value) || PyList_Check(value))
        return PySequence_Fast_GET_SIZE(value) == 2 && take(PySequence_Fast_ITEMS(value)[0], out.letter) &&
               take(PySequence_Fast_ITEMS(value)[1], out.alteration);
    py::detail::make_caster<sw::Spelling> spelling;
    if (!spelling.load(value, false)) return false;
    out = py::detail::cast_op<const sw::Spelling&>(spelling);
    return true;
}

// None for an empty optional.
template <class Value>
bool take(PyObject* value, std::optional<Value>& out) {
    if (value == Py_None) {
        out.reset();
        return true;
    }
    return take(value, out.emplace());
}

// A list or tuple: sharp flags, fingers, spellings. A pitch list in a vector ends at its first entry of 0 or
// less anyway.
template <class Value>
bool take(PyObject* value, std::vector<Value>& out) {
    if (!PyList_Check(value) && !PyTuple_Check(value)) return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(value);
    PyObject** items = PySequence_Fast_ITEMS(value);
    out.resize(static_cast<std::size_t>(size));
    for (Py_ssize_t k = 0; k < size; ++k)
        if (!take(items[k], out[static_cast<std::size_t>(k)])) return false;
    return true;
}

// A chord's pitch list held on the stack: a chord per event would otherwise allocate per event. Longer lists
// than the routines take (256 pitches) go to the pybind11 binding, which passes them on to be refused.
struct Pitches {
    // The values are left as they are (a constructor of its own, as `= default` would zero them in
    // Pitches{}): only the first `size` are read, and zeroing 1 KiB on every call cost more than the rest of
    // the chord's reading.
    Pitches() {}
    std::array<int, 257> values;
    std::size_t size = 0;
    std::span<const int> span() const { return {values.data(), size}; }
};

bool take(PyObject* value, Pitches& out) {
    if (!PyList_Check(value) && !PyTuple_Check(value)) return false;
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(value);
    if (size > static_cast<Py_ssize_t>(out.values.size())) return false;
    PyObject** items = PySequence_Fast_ITEMS(value);
    out.size = static_cast<std::size_t>(size);
    for (std::size_t k = 0; k < out.size; ++k)
        if (!take(items[k], out.values[k])) return false;
    return true;
}

// One keyword of an options struct: its name, interned as Python interns keyword names, and how it is set.
template <class Options>
struct Keyword {
    const char* name;
    bool (*set)(Options&, PyObject*);
    PyObject* key = nullptr;
};

template <class Options, std::size_t k>
bool set_field(Options& options, PyObject* value) {
    return take(value, options.*field<Options, k>().member);
}

template <class Options, std::size_t... k>
constexpr auto keywords(std::index_sequence<k...>) {
    return std::array{Keyword<Options>{field<Options, k>().name, &set_field<Options, k>}...};
}

// Every field of the struct as the header declares it, in its order.
template <class Options>
constexpr auto keywords() {
    return keywords<Options>(std::make_index_sequence<field_count<Options>>{});
}

template <class Options, std::size_t n>
void intern(std::array<Keyword<Options>, n>& keywords) {
    for (auto& keyword : keywords) keyword.key = PyUnicode_InternFromString(keyword.name);
}

// Sets the options from the keywords; false where one is unknown or not of its field's type.
template <class Options, std::size_t n>
bool take_options(Options& options, const std::array<Keyword<Options>, n>& keywords, PyObject* const* values,
                  PyObject* names) {
    if (names == nullptr) return true;
    const Py_ssize_t count = PyTuple_GET_SIZE(names);
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* name = PyTuple_GET_ITEM(names, k);
        const Keyword<Options>* found = nullptr;
        for (const auto& keyword : keywords)
            if (keyword.key == name) found = &keyword;
        if (found == nullptr)  // a keyword name made at run time is not interned
            for (const auto& keyword : keywords)
                if (PyUnicode_Compare(keyword.key, name) == 0) found = &keyword;
        if (found == nullptr || !found->set(options, values[k])) return false;
    }
    return true;
}

std::array note_keywords = keywords<sw::NoteOptions>();
std::array chord_keywords = keywords<sw::ChordOptions>();
std::array note16_keywords = keywords<sw::Note16Options>();
std::array chord16_keywords = keywords<sw::Chord16Options>();

// Runs a routine call that has been read; the library's error becomes stavewright.Error.
template <class Call>
PyObject* run(Call call) {
    try {
        call();
    } catch (const sw::error& e) {
        PyErr_SetString(error_type, e.what());
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
    Py_RETURN_NONE;
}

// `self` is the routine's pybind11 binding, which takes every call that is not read here.
PyObject* fallback(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    ++handed_on;
    return PyObject_Vectorcall(self, args, static_cast<std::size_t>(nargs), names);
}

// A pitch (an int) or a pitch list, then the duration or sixteenths, then the options.
template <class Pitch, class Length, class Options, std::size_t n, class Routine>
PyObject* event(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names,
                const std::array<Keyword<Options>, n>& keywords, Routine routine) {
    Pitch pitch{};
    Length length{};
    Options options{};
    if (nargs != 2 || !take(args[0], pitch) || !take(args[1], length) ||
        !take_options(options, keywords, args + 2, names))
        return fallback(self, args, nargs, names);
    return run([&] { routine(pitch, length, options); });
}

PyObject* note(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    return event<int, std::string_view, sw::NoteOptions>(
        self, args, nargs, names, note_keywords,
        [](int p, std::string_view d, const sw::NoteOptions& o) { sw::note(p, d, o); });
}

PyObject* chord(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    return event<Pitches, std::string_view, sw::ChordOptions>(
        self, args, nargs, names, chord_keywords,
        [](const Pitches& p, std::string_view d, const sw::ChordOptions& o) { sw::chord(p.span(), d, o); });
}

PyObject* note16(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    return event<int, int, sw::Note16Options>(
        self, args, nargs, names, note16_keywords,
        [](int p, int s, const sw::Note16Options& o) { sw::note16(p, s, o); });
}

PyObject* chord16(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    return event<Pitches, int, sw::Chord16Options>(
        self, args, nargs, names, chord16_keywords,
        [](const Pitches& p, int s, const sw::Chord16Options& o) { sw::chord16(p.span(), s, o); });
}

// Module-lifetime storage for the replacing functions' definitions and docstrings.
struct Replacement {
    const char* name;
    PyObject* (*call)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
    std::string doc{};
    PyMethodDef def{};
};

std::array replacements{Replacement{"note", &note}, Replacement{"chord", &chord},
                        Replacement{"note16", &note16}, Replacement{"chord16", &chord16}};

}  // namespace

void install_fast_calls(py::module_& m, py::handle error) {
    error_type = error.ptr();
    intern(note_keywords);
    intern(chord_keywords);
    intern(note16_keywords);
    intern(chord16_keywords);
    for (auto& replacement : replacements) {
        py::object binding = m.attr(replacement.name);
        replacement.doc = py::str(binding.attr("__doc__"));
        // METH_FASTCALL | METH_KEYWORDS functions are stored as PyCFunction, by way of a generic function
        // type.
        const auto generic = reinterpret_cast<void (*)()>(replacement.call);
        replacement.def = PyMethodDef{replacement.name, reinterpret_cast<PyCFunction>(generic),
                                      METH_FASTCALL | METH_KEYWORDS, replacement.doc.c_str()};
        // The binding is the function's `self`, and the function keeps it alive.
        py::object function = py::reinterpret_steal<py::object>(
            PyCMethod_New(&replacement.def, binding.ptr(), m.attr("__name__").ptr(), nullptr));
        if (!function) throw py::error_already_set();
        m.attr(replacement.name) = function;
    }
    m.def(
        "_calls_handed_on", [] { return handed_on; },
        "How many calls of the per-event routines the direct reader has handed to pybind11 so far.");
}

}  // namespace stavewright_python
