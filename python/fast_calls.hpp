#pragma once
// The per-event routines (note, chord, note16, chord16) through CPython's vectorcall protocol.

#include <pybind11/pybind11.h>

namespace stavewright_python {

/// Replaces the module's pybind11 bindings of the per-event routines with direct ones that take the common
/// call (required arguments positional, options as keywords of the expected types) without pybind11's
/// dispatch, and hand every other call to the pybind11 binding, which converts or refuses it as before. Same
/// names, same docstrings, same results; `error` is the Python class of stavewright::error. Adds
/// _calls_handed_on(), the count of calls handed on so far.
void install_fast_calls(pybind11::module_& m, pybind11::handle error);

}  // namespace stavewright_python
