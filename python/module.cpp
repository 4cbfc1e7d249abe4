// The extension module stavewright._stavewright: one binding per public routine of stavewright.hpp.
//
// Required arguments stay positional as in C++; every field of a routine's options struct becomes a keyword
// argument, made from the fields that the build reads off the header (option_fields.hpp), with the default
// of a default-constructed struct (std::optional fields default to None): a field added to the header is a
// keyword argument after the next build, and the two languages cannot drift apart. Pitch lists and
// sharp_flags are Python lists. The docstrings and the named constants come from the header through the
// generated stavewright_tables.hpp; the package around this module makes IntEnum classes of the constants.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast_calls.hpp"
#include "option_fields.hpp"
#include "stavewright/stavewright.hpp"

namespace py = pybind11;
namespace sw = stavewright;
namespace sw_python = stavewright_python;

namespace {

using pitches = std::vector<int>;

const char* doc(std::string_view routine) {
    for (const auto& entry : stavewright_python::docs)
        if (entry.routine == routine) return entry.text.data();
    return "";
}

// What footer reads at its prompt for ENTER, from Python's own sys.stdin: the line is taken from the buffer
// that Python's input() reads too, not from file descriptor 0 below it. footer runs without the GIL; only
// this read takes it back. A Python exception there (Ctrl-C at the prompt) ends the read and is raised once
// footer has returned.
class python_stdin final : public std::streambuf {
  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const py::gil_scoped_acquire gil;
        try {
            const py::object in = py::module_::import("sys").attr("stdin");
            if (in.is_none()) return traits_type::eof();
            const auto line = py::len(in.attr("readline")());
            if (line == 0) return traits_type::eof();
            // The line's text is of no interest: only where it ends.
            read_ = '\n';
            setg(&read_, &read_, &read_ + 1);
            return traits_type::to_int_type(read_);
        } catch (py::error_already_set& e) {
            e.restore();
            return traits_type::eof();
        }
    }

  private:
    char read_ = '\n';
};

// Whether this thread has a score in progress: score_file() asks for one and changes nothing.
bool own_score_in_progress() {
    try {
        sw::score_file();
        return true;
    } catch (const sw::error&) {
        return false;
    }
}

// The library's message names the routines; from Python they are the package's, and a notebook is where
// this happens most.
constexpr const char* already_open_hint =
    " (stavewright.abandon_score() drops it from Python, say after a notebook cell that raised before its "
    "footer)";

// The parameters of a routine's call, a function's or a captureless lambda's, as a std::tuple.
template <class Call>
struct Parameters : Parameters<decltype(&Call::operator())> {};
template <class Result, class... Args>
struct Parameters<Result (*)(Args...)> {
    using type = std::tuple<Args...>;
};
template <class Result, class Lambda, class... Args>
struct Parameters<Result (Lambda::*)(Args...) const> {
    using type = std::tuple<Args...>;
};

template <class Tuple, class Indices>
struct Front;
template <class Tuple, std::size_t... r>
struct Front<Tuple, std::index_sequence<r...>> {
    using type = std::tuple<std::tuple_element_t<r, Tuple>...>;
};

// def_options below, with the required arguments' types and the fields' indices laid out.
template <class Options, class Call, class... Required, std::size_t... k, class... Names>
void bind_options(py::module_& m, const char* name, Call call, std::tuple<Required...>*,
                  std::index_sequence<k...>, Names... required_names) {
    static_assert(sizeof...(Names) == sizeof...(Required), "one name for every required argument");
    const Options defaults{};
    m.def(
        name,
        [call](Required... required, sw_python::field_type<Options, k>... values) {
            Options options{};
            ((options.*sw_python::field<Options, k>().member = std::move(values)), ...);
            return call(required..., options);
        },
        doc(name), py::arg(required_names)..., py::kw_only(),
        (py::arg(sw_python::field<Options, k>().name) = defaults.*sw_python::field<Options, k>().member)...);
    py::object table = m.attr("_options");
    table[name] = py::make_tuple(py::make_tuple(sw_python::field<Options, k>().name,
                                                defaults.*sw_python::field<Options, k>().member)...);
}

// Binds a routine whose last parameter is its options struct: `call` takes the required arguments, named by
// `required_names`, and the struct. In Python the required arguments stay positional and every field of the
// struct, as the header declares it, becomes a keyword argument with the field's C++ default (std::optional
// fields default to None); the module's _options lists them with their defaults, for the package's score().
template <class Call, class... Names>
void def_options(py::module_& m, const char* name, Call call, Names... required_names) {
    using Args = typename Parameters<Call>::type;
    constexpr std::size_t required = std::tuple_size_v<Args> - 1;
    using Options = std::remove_cvref_t<std::tuple_element_t<required, Args>>;
    using Required = typename Front<Args, std::make_index_sequence<required>>::type;
    bind_options<Options>(m, name, call, static_cast<Required*>(nullptr),
                          std::make_index_sequence<sw_python::field_count<Options>>{}, required_names...);
}

// What footer returns: read-only records, printed in short.
void results(py::module_& m) {
    py::class_<sw::Warning>(m, "Warning", "One of LilyPond's warnings on a score, counted once.")
        .def_readonly("file", &sw::Warning::file)
        .def_readonly("line", &sw::Warning::line)
        .def_readonly("column", &sw::Warning::column)
        .def_readonly("about_input", &sw::Warning::about_input)
        .def_readonly("text", &sw::Warning::text)
        .def("__repr__", [](const sw::Warning& w) {
            std::string place = w.file.empty() ? std::string() : w.file + ":" + std::to_string(w.line) + ":" +
                                                                       std::to_string(w.column) + ": ";
            return "<Warning " + place + w.text + ">";
        });
    py::class_<sw::Engraving>(m, "Engraving",
                              "What footer (or show) made: the paths of the score file, PDF, MIDI file, "
                              "pages and log, LilyPond's warnings, whether the engraving service engraved "
                              "it, and its time.")
        .def_readonly("score_file", &sw::Engraving::score_file)
        .def_readonly("pdf", &sw::Engraving::pdf)
        .def_readonly("midi", &sw::Engraving::midi)
        .def_readonly("log", &sw::Engraving::log)
        .def_readonly("warnings", &sw::Engraving::warnings)
        .def_readonly("engraved", &sw::Engraving::engraved)
        .def_readonly("through_service", &sw::Engraving::through_service)
        .def_readonly("seconds", &sw::Engraving::seconds)
        .def_readonly("svg_pages", &sw::Engraving::svg_pages)
        .def_readonly("png_pages", &sw::Engraving::png_pages)
        .def_readonly("audio", &sw::Engraving::audio)
        .def_readonly("audio_seconds", &sw::Engraving::audio_seconds)
        .def_readonly("musicxml", &sw::Engraving::musicxml)
        .def("__repr__", [](const sw::Engraving& e) {
            std::string text = "<Engraving " + e.score_file;
            if (!e.engraved) return text + " (written, not engraved)>";
            if (e.pdf) text += ", " + *e.pdf;
            if (e.midi) text += ", " + *e.midi;
            text += ", " + std::to_string(e.warnings.size()) +
                    (e.warnings.size() == 1 ? " warning" : " warnings") + ">";
            return text;
        });
}

void frame(py::module_& m) {
    def_options(
        m, "header",
        [](std::string_view title, const sw::HeaderOptions& options) {
            // Whatever Python printed before the score comes before the score's echo on a shared stream.
            py::module_::import("sys").attr("stdout").attr("flush")();
            try {
                sw::header(title, options);
            } catch (const sw::error& refused) {
                if (!own_score_in_progress()) throw;
                // A notebook cell that raised between its header and footer leaves its score open, and the
                // cell run again meets it here: say how to drop it.
                throw sw::error(std::string(refused.what()) + already_open_hint);
            }
        },
        "title");
    def_options(m, "staff_header", &sw::staff_header);
    m.def("end_of_staff", &sw::end_of_staff, doc("end_of_staff"), py::arg("bar") = sw::bar::final_bar);
    m.def("lyrics", &sw::lyrics, doc("lyrics"), py::arg("syllables"));
    def_options(m, "footer", [](const sw::FooterOptions& options) {
        python_stdin keyboard;
        struct keyboard_while_footer {
            std::streambuf* saved;
            ~keyboard_while_footer() { std::cin.rdbuf(saved); }
        } restore{std::cin.rdbuf(&keyboard)};
        sw::Engraving made;
        {
            // The engraving and the wait for ENTER take seconds: Python's other threads go on.
            const py::gil_scoped_release others_go_on;
            made = sw::footer(options);
            // What Python prints after the score comes after the score's echo and closing messages.
            std::fflush(stdout);
        }
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        return made;
    });
    def_options(m, "show", [](const sw::ShowOptions& options) {
        // LilyPond takes seconds: Python's other threads go on.
        const py::gil_scoped_release others_go_on;
        return sw::show(options);
    });
    m.def(
        "abandon_score",
        [] {
            sw::abandon_score();
            std::fflush(stdout);
        },
        doc("abandon_score"));
    def_options(m, "paper", &sw::paper);
    // score_file() hands C++ an std::ostream; Python gets the one thing a program does with it, writing text
    // of its own into the open score. The package wraps it in a file-like object for print(file=...).
    static const std::string score_file_doc =
        std::string("Writes text into the open score file, not echoed. score_file(): ") + doc("score_file");
    m.def(
        "score_file_write", [](std::string_view text_to_write) { sw::score_file() << text_to_write; },
        score_file_doc.c_str(), py::arg("text"));
    m.def("spaces_into_underlines", &sw::spaces_into_underlines, doc("spaces_into_underlines"),
          py::arg("text"));
    m.def("lcase", &sw::lcase, doc("lcase"), py::arg("text"));
}

// A spelled pitch, Spelling(letter.b, alteration.sharp); a pair (letter, alteration), as a tuple or a list,
// will do wherever one is taken.
void spelled_pitches(py::module_& m) {
    py::class_<sw::Spelling>(m, "Spelling",
                             "How a pitch is named: its letter (a letter constant) and alteration (an "
                             "alteration constant, in quarter tones).")
        .def(py::init([](int letter, int alteration) {
                 return sw::Spelling{letter, alteration};
             }),
             py::arg("letter"), py::arg("alteration") = 0)
        .def(py::init([](const py::sequence& pair) {
                 if (py::len(pair) != 2) throw py::value_error("a spelling is a pair (letter, alteration)");
                 return sw::Spelling{pair[0].cast<int>(), pair[1].cast<int>()};
             }),
             py::arg("pair"))
        .def_readwrite("letter", &sw::Spelling::letter)
        .def_readwrite("alteration", &sw::Spelling::alteration)
        .def("__eq__",
             [](const sw::Spelling& a, const sw::Spelling& b) {
                 return a.letter == b.letter && a.alteration == b.alteration;
             })
        .def("__repr__", [](const sw::Spelling& s) {
            return "Spelling(" + std::to_string(s.letter) + ", " + std::to_string(s.alteration) + ")";
        });
    py::implicitly_convertible<py::tuple, sw::Spelling>();
    py::implicitly_convertible<py::list, sw::Spelling>();
}

void notes(py::module_& m) {
    m.def("midi_pitch_to_lp", &sw::midi_pitch_to_lp, doc("midi_pitch_to_lp"), py::arg("pitch"),
          py::arg("sharp_flag") = true, py::arg("quarter_tone_flag") = false);
    m.def("midi_chord_to_lp", &sw::midi_chord_to_lp, doc("midi_chord_to_lp"),
          py::arg("sharp_flags") = pitches{});
    m.def("dynamics", &sw::dynamics, doc("dynamics"), py::arg("dynamic"), py::arg("hairpin"));
    m.def("articulation", &sw::articulation, doc("articulation"), py::arg("articulation_code"));
    m.def("slur", &sw::slur, doc("slur"), py::arg("slur_code"));
    m.def("ped", &sw::ped, doc("ped"), py::arg("pedal"));
    m.def("tremolo", &sw::tremolo, doc("tremolo"), py::arg("tremolo_value"));
    def_options(m, "note", &sw::note, "pitch", "duration");
    def_options(
        m, "chord",
        [](const pitches& chord_pitches, std::string_view duration, const sw::ChordOptions& options) {
            sw::chord(std::span<const int>(chord_pitches), duration, options);
        },
        "pitches", "duration");
    def_options(m, "text", &sw::text, "markup_text");
    def_options(m, "mark_markup", &sw::mark_markup, "markup_text");
}

void grid(py::module_& m) {
    def_options(m, "note16", &sw::note16, "pitch", "sixteenths");
    def_options(m, "noten16", &sw::noten16, "count", "pitch", "sixteenths");
    def_options(m, "lastnote16", &sw::lastnote16, "pitch", "sixteenths");
    def_options(
        m, "chord16",
        [](const pitches& chord_pitches, int sixteenths, const sw::Chord16Options& options) {
            sw::chord16(std::span<const int>(chord_pitches), sixteenths, options);
        },
        "pitches", "sixteenths");
    def_options(
        m, "chordn16",
        [](int count, const pitches& chord_pitches, int sixteenths, const sw::Chordn16Options& options) {
            sw::chordn16(count, std::span<const int>(chord_pitches), sixteenths, options);
        },
        "count", "pitches", "sixteenths");
    def_options(
        m, "lastchord16",
        [](const pitches& chord_pitches, int sixteenths, const sw::GridChordOptions& options) {
            sw::lastchord16(std::span<const int>(chord_pitches), sixteenths, options);
        },
        "pitches", "sixteenths");
    def_options(m, "barrest", &sw::barrest);
}

void controls(py::module_& m) {
    m.def("timesig_note", &sw::timesig_note, doc("timesig_note"));
    m.def("slashed_graces_snippet", &sw::slashed_graces_snippet, doc("slashed_graces_snippet"));
    m.def("repetiton_brackets_snippet", &sw::repetiton_brackets_snippet, doc("repetiton_brackets_snippet"));
    m.def("start_grace", &sw::start_grace, doc("start_grace"), py::arg("grace_type") = sw::grace::plain);
    m.def("stop_grace", &sw::stop_grace, doc("stop_grace"));
    m.def("start_tuplet", &sw::start_tuplet, doc("start_tuplet"), py::arg("numerator") = 3,
          py::arg("denominator") = 2, py::arg("span") = 4);
    m.def("stop_tuplet", &sw::stop_tuplet, doc("stop_tuplet"));
    m.def("start_trem", &sw::start_trem, doc("start_trem"), py::arg("times") = 2);
    m.def("stop_trem", &sw::stop_trem, doc("stop_trem"));
    m.def("stop_any", &sw::stop_any, doc("stop_any"));
    m.def("bar_check", &sw::bar_check, doc("bar_check"));
    m.def("start_repeat", &sw::start_repeat, doc("start_repeat"), py::arg("times") = 2,
          py::arg("percent") = false);
    m.def("stop_repeat", &sw::stop_repeat, doc("stop_repeat"));
    m.def("start_bracket", &sw::start_bracket, doc("start_bracket"), py::arg("times"));
    m.def("stop_bracket", &sw::stop_bracket, doc("stop_bracket"));
    m.def("start_ending", &sw::start_ending, doc("start_ending"));
    m.def("stop_ending", &sw::stop_ending, doc("stop_ending"), py::arg("last") = false);
    m.def("tie", &sw::tie, doc("tie"));
    m.def("tie_type", &sw::tie_type, doc("tie_type"), py::arg("tie_style"));
    m.def("stem", &sw::stem, doc("stem"), py::arg("direction") = sw::direction::neutral);
    m.def("change_staff", &sw::change_staff, doc("change_staff"), py::arg("staff_ref"));
    m.def("key", &sw::key, doc("key"), py::arg("pitch"), py::arg("mode") = sw::mode::major);
    m.def("spelled_key", &sw::spelled_key, doc("spelled_key"), py::arg("tonic"),
          py::arg("mode") = sw::mode::major);
    m.def("ottava", &sw::ottava, doc("ottava"), py::arg("octaves"));
    m.def("start_top_voice", &sw::start_top_voice, doc("start_top_voice"));
    m.def("stop_top_start_bottom_voice", &sw::stop_top_start_bottom_voice,
          doc("stop_top_start_bottom_voice"));
    m.def("stop_bottom_voice", &sw::stop_bottom_voice, doc("stop_bottom_voice"));
    m.def("line_break", &sw::line_break, doc("line_break"));
    m.def("barline", &sw::barline, doc("barline"), py::arg("bar_type"));
    m.def("al_niente", &sw::al_niente, doc("al_niente"), py::arg("on") = 0);
    m.def("pitchedtrill_on", &sw::pitchedtrill_on, doc("pitchedtrill_on"));
    m.def("pitchedtrill_note", &sw::pitchedtrill_note, doc("pitchedtrill_note"), py::arg("pitch"),
          py::arg("sharp_flag") = true);
    m.def("symbol", &sw::symbol, doc("symbol"), py::arg("symbol_code"), py::arg("placement") = py::none());
    m.def("manual_beam", &sw::manual_beam, doc("manual_beam"), py::arg("beam"));
    m.def("hide_notehead", &sw::hide_notehead, doc("hide_notehead"), py::arg("on") = 0);
    m.def("xnote", &sw::xnote, doc("xnote"), py::arg("on") = 0);
    m.def("notehead", &sw::notehead, doc("notehead"), py::arg("head_style") = sw::head_style::default_style);
}

void settings(py::module_& m) {
    def_options(m, "timesig", &sw::timesig, "numerator", "denominator");
    m.def("partial", &sw::partial, doc("partial"), py::arg("duration"));
    def_options(m, "tempo", &sw::tempo, "duration", "bpm");
    def_options(m, "tempo_text", &sw::tempo_text, "words");
    m.def("clef", &sw::clef, doc("clef"), py::arg("clef_type") = sw::clefs::treble,
          py::arg("hidden") = py::none());
    m.def("staff_no_of_lines", &sw::staff_no_of_lines, doc("staff_no_of_lines"),
          py::arg("lines") = py::none());
    def_options(m, "style", &sw::style);
}

}  // namespace

PYBIND11_MODULE(_stavewright, m) {
    m.doc() = "Stavewright's routines; import the package stavewright, which adds the named constants.";
    // Error carries stavewright::error's message unchanged.
    const auto& error = py::register_exception<sw::error>(m, "Error", PyExc_Exception);
    // Each routine's options as (keyword, default) pairs in their order, filled as the routines are bound.
    m.attr("_options") = py::dict();
    results(m);
    frame(m);
    spelled_pitches(m);
    notes(m);
    grid(m);
    controls(m);
    settings(m);
    m.def(
        "flush_echo", [] { std::fflush(stdout); },
        "Flushes the echo (C standard output), for a program that prints from Python between calls and pipes "
        "standard output.");
    stavewright_python::install_fast_calls(m, error);
    m.attr("__version__") = STAVEWRIGHT_VERSION;
    // {routine: {parameter or keyword: group}} for the ints that take one group's constants: the package
    // refuses another group's members there.
    py::dict groups;
    for (const auto& entry : stavewright_python::groups) {
        const py::str routine(std::string(entry.routine));
        if (!groups.contains(routine)) groups[routine] = py::dict();
        groups[routine][py::str(std::string(entry.parameter))] = std::string(entry.group);
    }
    m.attr("_groups") = groups;
    // The constants as (group, name, value); the package makes an IntEnum of each group.
    py::list constants;
    for (const auto& constant : stavewright_python::constants)
        constants.append(
            py::make_tuple(std::string(constant.group), std::string(constant.name), constant.value));
    m.attr("_constants") = constants;
}
