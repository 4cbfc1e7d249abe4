// Direct bindings of the routines that a program calls once per event.
//
// pybind11 converts every argument of a call, the defaults of the keyword arguments not given included, and
// tries each overload in turn; for note() with its nine options that is most of the time a call takes from
// Python. Here the call is read straight off the vectorcall arguments: the options struct starts at its C++
// defaults and takes only the keywords given, from a table of every field that the build reads off the header
// (option_fields.hpp). Whatever this reader does not take as it stands (a required argument by keyword, a
// float for an int, a sequence other than a list or tuple, an unknown keyword, a field of a type that has no
// reader here, a constant of a group other than the field's) goes to the pybind11 binding, through the same
// checks as every other routine's calls: the package refuses what pybind11 would take but the routine does
// not (another group's constant, None for a bool), and names the argument of a call that pybind11 refuses.

#include "fast_calls.hpp"

#include <pybind11/stl.h>

#include <array>
#include <climits>
#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

// Whether `value` may go to an int that takes the named constants of `group` (an IntEnum class, nullptr
// where the int takes none or the package has not registered its classes yet): a plain int, or a member
// of that class. Anything else (another group's member, a bool) goes the slow way, to be checked there.
[[gnu::always_inline]] inline bool plain_or_member(PyObject* value, PyObject* group) {
    return PyLong_CheckExact(value) || reinterpret_cast<PyObject*>(Py_TYPE(value)) == group;
}

// One keyword of an options struct: its name, interned as Python interns keyword names, how it is set, and
// the IntEnum class of the constants it takes (nullptr for none).
template <class Options>
struct Keyword {
    const char* name;
    bool (*set)(Options&, PyObject*, PyObject*);
    PyObject* key = nullptr;
    PyObject* group = nullptr;
};

template <class Options, std::size_t k>
bool set_field(Options& options, PyObject* value, PyObject* group) {
    auto& member = options.*field<Options, k>().member;
    using Member = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_same_v<Member, int> || std::is_same_v<Member, std::optional<int>>)
        if (value != Py_None && !plain_or_member(value, group)) return false;
    return take(value, member);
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
        if (found == nullptr || !found->set(options, values[k], found->group)) return false;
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

// The package's checks of a call's arguments, which it registers once it has made its IntEnum classes:
// check(routine, args, kwargs) raises TypeError for a value that pybind11 would take but the routine does
// not (another group's constant, None for a bool); explain(routine, args, kwargs) says which argument a
// call that pybind11 refused got wrong, or returns None.
PyObject* check_hook = nullptr;
PyObject* explain_hook = nullptr;
// The IntEnum class of the pitch constants, which a pitch passed positionally may be.
PyObject* pitch_group = nullptr;

// A value that pybind11 takes where the routine may not: None (for a bool it is False) and an int that is
// not a plain one (an IntEnum member).
bool to_check(PyObject* value) {
    return value == Py_None || (PyLong_Check(value) && !PyLong_CheckExact(value) && !PyBool_Check(value));
}

// The exception of a refused call, held while the package explains it; restore() raises it again.
class refused_call {
  public:
#if PY_VERSION_HEX >= 0x030C0000
    refused_call() : raised_(PyErr_GetRaisedException()) {}
    ~refused_call() { Py_XDECREF(raised_); }
    void restore() const {
        PyErr_SetRaisedException(raised_);
        raised_ = nullptr;
    }

  private:
    mutable PyObject* raised_;
#else
    refused_call() { PyErr_Fetch(&type_, &value_, &traceback_); }
    ~refused_call() {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }
    void restore() const {
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
    }

  private:
    mutable PyObject* type_ = nullptr;
    mutable PyObject* value_ = nullptr;
    mutable PyObject* traceback_ = nullptr;
#endif
    refused_call(const refused_call&) = delete;
    refused_call& operator=(const refused_call&) = delete;
};

// Calls a hook with the routine's name and the call's arguments as a tuple and a dict.
PyObject* call_hook(PyObject* hook, PyObject* binding, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* names) {
    const py::object routine = py::reinterpret_borrow<py::object>(binding).attr("__name__");
    py::tuple positional(nargs);
    for (Py_ssize_t k = 0; k < nargs; ++k)
        positional[static_cast<std::size_t>(k)] = py::reinterpret_borrow<py::object>(args[k]);
    py::dict keywords;
    const Py_ssize_t count = names == nullptr ? 0 : PyTuple_GET_SIZE(names);
    for (Py_ssize_t k = 0; k < count; ++k)
        keywords[PyTuple_GET_ITEM(names, k)] = py::reinterpret_borrow<py::object>(args[nargs + k]);
    return PyObject_CallFunctionObjArgs(hook, routine.ptr(), positional.ptr(), keywords.ptr(), nullptr);
}

// A call of a routine's pybind11 binding, checked before and explained after: pybind11 alone would take
// another group's constants and None for False, and refuses a wrong argument with a list of the accepted
// signatures that does not say which argument it was.
PyObject* checked_call(PyObject* binding, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    const Py_ssize_t total = nargs + (names == nullptr ? 0 : PyTuple_GET_SIZE(names));
    bool check = false;
    for (Py_ssize_t k = 0; k < total && !check; ++k) check = to_check(args[k]);
    if (check && check_hook != nullptr) {
        try {
            PyObject* checked = call_hook(check_hook, binding, args, nargs, names);
            if (checked == nullptr) return nullptr;
            Py_DECREF(checked);
        } catch (py::error_already_set& e) {
            e.restore();
            return nullptr;
        }
    }
    PyObject* result = PyObject_Vectorcall(binding, args, static_cast<std::size_t>(nargs), names);
    if (result != nullptr || explain_hook == nullptr || !PyErr_ExceptionMatches(PyExc_TypeError)) return result;
    // pybind11's TypeError stays where the package finds nothing to say.
    const refused_call refused;
    PyObject* message = nullptr;
    try {
        message = call_hook(explain_hook, binding, args, nargs, names);
    } catch (py::error_already_set& e) {
        e.restore();
    }
    if (message == nullptr || !PyUnicode_Check(message)) {
        PyErr_Clear();
        refused.restore();
    } else {
        PyErr_SetObject(PyExc_TypeError, message);
    }
    Py_XDECREF(message);
    return nullptr;
}

PyObject* checked(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    return checked_call(self, args, nargs, names);
}

// `self` is the routine's pybind11 binding, which takes every call that is not read here.
PyObject* fallback(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names) {
    ++handed_on;
    return checked_call(self, args, nargs, names);
}

// The pitch of a note: a plain int or one of the pitch constants; a pitch list, as lists are read.
[[gnu::always_inline]] inline bool take_pitch(PyObject* value, int& pitch) {
    return plain_or_member(value, pitch_group) && take(value, pitch);
}
[[gnu::always_inline]] inline bool take_pitch(PyObject* value, Pitches& pitches) {
    return take(value, pitches);
}

// An int that takes no constants (sixteenths) is a plain int here; a string is read as it is.
[[gnu::always_inline]] inline bool take_length(PyObject* value, int& length) {
    return PyLong_CheckExact(value) && take(value, length);
}
[[gnu::always_inline]] inline bool take_length(PyObject* value, std::string_view& length) {
    return take(value, length);
}

// A pitch (an int) or a pitch list, then the duration or sixteenths, then the options.
template <class Pitch, class Length, class Options, std::size_t n, class Routine>
PyObject* event(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* names,
                const std::array<Keyword<Options>, n>& keywords, Routine routine) {
    Pitch pitch{};
    Length length{};
    Options options{};
    if (nargs != 2 || !take_pitch(args[0], pitch) || !take_length(args[1], length) ||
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

// The checked routines, one for every other public routine of the module; a deque, as the functions hold
// pointers to their definitions.
std::deque<Replacement> checked_routines;

// The function that calls `binding` through `call`, under the binding's name and docstring.
py::object replacing(py::module_& m, py::object binding, Replacement& replacement) {
    replacement.doc = py::str(binding.attr("__doc__"));
    // METH_FASTCALL | METH_KEYWORDS functions are stored as PyCFunction, by way of a generic function type.
    const auto generic = reinterpret_cast<void (*)()>(replacement.call);
    replacement.def = PyMethodDef{replacement.name, reinterpret_cast<PyCFunction>(generic),
                                  METH_FASTCALL | METH_KEYWORDS, replacement.doc.c_str()};
    // The binding is the function's `self`, and the function keeps it alive.
    py::object function = py::reinterpret_steal<py::object>(
        PyCMethod_New(&replacement.def, binding.ptr(), m.attr("__name__").ptr(), nullptr));
    if (!function) throw py::error_already_set();
    return function;
}

// The IntEnum class of each keyword's constants, from the package's classes by group.
template <class Options, std::size_t n>
void attach_groups(std::array<Keyword<Options>, n>& keywords, std::string_view routine, const py::dict& classes) {
    for (auto& keyword : keywords)
        for (const auto& entry : groups)
            if (entry.routine == routine && entry.parameter == keyword.name)
                keyword.group = classes[py::str(std::string(entry.group))].ptr();
}

}  // namespace

void install_fast_calls(py::module_& m, py::handle error) {
    error_type = error.ptr();
    intern(note_keywords);
    intern(chord_keywords);
    intern(note16_keywords);
    intern(chord16_keywords);
    // Every public routine but the per-event ones, which check what they hand on themselves.
    for (const auto& item : m.attr("__dict__").cast<py::dict>()) {
        const auto name = item.first.cast<std::string>();
        if (name.starts_with("_") || !PyCFunction_Check(item.second.ptr())) continue;
        bool per_event = false;
        for (const auto& replacement : replacements) per_event = per_event || name == replacement.name;
        if (per_event) continue;
        // The binding's own name, which lives as long as the binding.
        const char* own_name = reinterpret_cast<PyCFunctionObject*>(item.second.ptr())->m_ml->ml_name;
        auto& replacement = checked_routines.emplace_back(Replacement{own_name, &checked});
        m.attr(name.c_str()) = replacing(m, py::reinterpret_borrow<py::object>(item.second), replacement);
    }
    for (auto& replacement : replacements)
        m.attr(replacement.name) = replacing(m, m.attr(replacement.name), replacement);
    m.def(
        "_calls_handed_on", [] { return handed_on; },
        "How many calls of the per-event routines the direct reader has handed to pybind11 so far.");
    m.def(
        "_register_checks",
        [](py::object check, py::object explain, const py::dict& classes) {
            check_hook = check.release().ptr();
            explain_hook = explain.release().ptr();
            // The classes live as long as the package; the module keeps a reference besides.
            py::module_::import("stavewright._stavewright").attr("_group_classes") = classes;
            pitch_group = classes[py::str("pitch")].ptr();
            attach_groups(note_keywords, "note", classes);
            attach_groups(chord_keywords, "chord", classes);
            attach_groups(note16_keywords, "note16", classes);
            attach_groups(chord16_keywords, "chord16", classes);
        },
        "Registers the package's checks of a call's arguments and its IntEnum classes by group.");
}

}  // namespace stavewright_python
