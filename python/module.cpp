// The extension module stavewright._stavewright: one binding per public routine of stavewright.hpp.
//
// Required arguments stay positional as in C++; every field of a routine's options struct becomes a keyword
// argument whose default is read off a default-constructed struct, so that the two languages cannot drift
// apart (std::optional fields default to None). Pitch lists and sharp_flags are Python lists. The docstrings
// and the named constants come from the header through the generated stavewright_tables.hpp; the package
// around this module makes IntEnum classes of the constants.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast_calls.hpp"
#include "stavewright/stavewright.hpp"
#include "stavewright_tables.hpp"

namespace py = pybind11;
namespace sw = stavewright;

namespace {

using text = std::optional<std::string>;
using pitches = std::vector<int>;

const char* doc(std::string_view routine) {
    for (const auto& entry : stavewright_python::docs)
        if (entry.routine == routine) return entry.text.data();
    return "";
}

// A keyword argument named after an options field, with the field's C++ default; `defaults` is the
// default-constructed options struct in scope.
#define SW_KW(field) py::arg(#field) = defaults.field

void frame(py::module_& m) {
    {
        const sw::HeaderOptions defaults{};
        m.def(
            "header",
            [](std::string_view title, text composer, text subtitle, text dedication, text version,
               text file_name, bool markup_title, text output_directory, bool echo, bool musicxml) {
                // Whatever Python printed before the score comes before the score's echo on a shared stream.
                py::module_::import("sys").attr("stdout").attr("flush")();
                sw::header(title, {.composer = std::move(composer),
                                   .subtitle = std::move(subtitle),
                                   .dedication = std::move(dedication),
                                   .version = std::move(version),
                                   .file_name = std::move(file_name),
                                   .markup_title = markup_title,
                                   .output_directory = std::move(output_directory),
                                   .echo = echo,
                                   .musicxml = musicxml});
            },
            doc("header"), py::arg("title"), py::kw_only(), SW_KW(composer), SW_KW(subtitle),
            SW_KW(dedication), SW_KW(version), SW_KW(file_name), SW_KW(markup_title), SW_KW(output_directory),
            SW_KW(echo), SW_KW(musicxml));
    }
    {
        const sw::StaffOptions defaults{};
        m.def(
            "staff_header",
            [](text name, int staff_type, bool show_name, text midi_instrument, int voice_group,
               bool group_name, int transpose_score, int transpose_midi) {
                sw::staff_header({.name = std::move(name),
                                  .staff_type = staff_type,
                                  .show_name = show_name,
                                  .midi_instrument = std::move(midi_instrument),
                                  .voice_group = voice_group,
                                  .group_name = group_name,
                                  .transpose_score = transpose_score,
                                  .transpose_midi = transpose_midi});
            },
            doc("staff_header"), py::kw_only(), SW_KW(name), SW_KW(staff_type), SW_KW(show_name),
            SW_KW(midi_instrument), SW_KW(voice_group), SW_KW(group_name), SW_KW(transpose_score),
            SW_KW(transpose_midi));
    }
    m.def("end_of_staff", &sw::end_of_staff, doc("end_of_staff"), py::arg("bar") = sw::bar::final_bar);
    m.def("lyrics", &sw::lyrics, doc("lyrics"), py::arg("syllables"));
    {
        const sw::FooterOptions defaults{};
        m.def(
            "footer",
            [](bool split_notes, bool pdf, bool midi, bool polymetric, bool articulate, bool open_pdf,
               bool clear_screen, bool wait_for_enter, bool strict) {
                sw::footer({.split_notes = split_notes,
                            .pdf = pdf,
                            .midi = midi,
                            .polymetric = polymetric,
                            .articulate = articulate,
                            .open_pdf = open_pdf,
                            .clear_screen = clear_screen,
                            .wait_for_enter = wait_for_enter,
                            .strict = strict});
                // What Python prints after the score comes after the score's echo and closing messages.
                std::fflush(stdout);
            },
            doc("footer"), py::kw_only(), SW_KW(split_notes), SW_KW(pdf), SW_KW(midi), SW_KW(polymetric),
            SW_KW(articulate), SW_KW(open_pdf), SW_KW(clear_screen), SW_KW(wait_for_enter), SW_KW(strict));
    }
    m.def(
        "abandon_score",
        [] {
            sw::abandon_score();
            std::fflush(stdout);
        },
        doc("abandon_score"));
    {
        const sw::PaperOptions defaults{};
        m.def(
            "paper",
            [](std::optional<int> paper_size, double top_margin, double bottom_margin, double left_margin,
               double right_margin, bool indent, bool page_numbers, bool fill_last_page, bool separator,
               double system_distance, double system_padding, std::optional<int> first_page_number,
               bool ragged_last, std::optional<int> staff_size, std::optional<int> max_systems,
               bool landscape, bool double_separator) {
                sw::paper({.paper_size = paper_size,
                           .top_margin = top_margin,
                           .bottom_margin = bottom_margin,
                           .left_margin = left_margin,
                           .right_margin = right_margin,
                           .indent = indent,
                           .page_numbers = page_numbers,
                           .fill_last_page = fill_last_page,
                           .separator = separator,
                           .system_distance = system_distance,
                           .system_padding = system_padding,
                           .first_page_number = first_page_number,
                           .ragged_last = ragged_last,
                           .staff_size = staff_size,
                           .max_systems = max_systems,
                           .landscape = landscape,
                           .double_separator = double_separator});
            },
            doc("paper"), py::kw_only(), SW_KW(paper_size), SW_KW(top_margin), SW_KW(bottom_margin),
            SW_KW(left_margin), SW_KW(right_margin), SW_KW(indent), SW_KW(page_numbers),
            SW_KW(fill_last_page), SW_KW(separator), SW_KW(system_distance), SW_KW(system_padding),
            SW_KW(first_page_number), SW_KW(ragged_last), SW_KW(staff_size), SW_KW(max_systems),
            SW_KW(landscape), SW_KW(double_separator));
    }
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
    {
        const sw::NoteOptions defaults{};
        m.def(
            "note",
            [](int pitch, std::string_view duration, int dynamic, int articulation_code, int hairpin,
               int slur_code, int pedal, int tremolo_value, bool sharp_flag, bool tie_flag,
               bool quarter_tone_flag, int fingering, int fingering_placement,
               std::optional<sw::Spelling> spelling) {
                sw::note(pitch, duration,
                         {.dynamic = dynamic,
                          .articulation_code = articulation_code,
                          .hairpin = hairpin,
                          .slur_code = slur_code,
                          .pedal = pedal,
                          .tremolo_value = tremolo_value,
                          .sharp_flag = sharp_flag,
                          .tie_flag = tie_flag,
                          .quarter_tone_flag = quarter_tone_flag,
                          .fingering = fingering,
                          .fingering_placement = fingering_placement,
                          .spelling = spelling});
            },
            doc("note"), py::arg("pitch"), py::arg("duration"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(tremolo_value),
            SW_KW(sharp_flag), SW_KW(tie_flag), SW_KW(quarter_tone_flag), SW_KW(fingering),
            SW_KW(fingering_placement), SW_KW(spelling));
    }
    {
        const sw::ChordOptions defaults{};
        m.def(
            "chord",
            [](const pitches& chord_pitches, std::string_view duration, int dynamic, int articulation_code,
               int hairpin, int slur_code, int pedal, int tremolo_value, pitches sharp_flags, bool tie_flag,
               pitches fingerings, int fingering_placement, int arpeggio,
               std::vector<sw::Spelling> spellings) {
                sw::chord(std::span<const int>(chord_pitches), duration,
                          {.dynamic = dynamic,
                           .articulation_code = articulation_code,
                           .hairpin = hairpin,
                           .slur_code = slur_code,
                           .pedal = pedal,
                           .tremolo_value = tremolo_value,
                           .sharp_flags = std::move(sharp_flags),
                           .tie_flag = tie_flag,
                           .fingerings = std::move(fingerings),
                           .fingering_placement = fingering_placement,
                           .arpeggio = arpeggio,
                           .spellings = std::move(spellings)});
            },
            doc("chord"), py::arg("pitches"), py::arg("duration"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(tremolo_value),
            SW_KW(sharp_flags), SW_KW(tie_flag), SW_KW(fingerings), SW_KW(fingering_placement),
            SW_KW(arpeggio), SW_KW(spellings));
    }
    {
        const sw::TextOptions defaults{};
        m.def(
            "text",
            [](std::string_view markup_text, int position, bool italic, bool bold,
               std::optional<double> x_offset, std::optional<double> y_offset) {
                sw::text(markup_text, {.position = position,
                                       .italic = italic,
                                       .bold = bold,
                                       .x_offset = x_offset,
                                       .y_offset = y_offset});
            },
            doc("text"), py::arg("markup_text"), py::kw_only(), SW_KW(position), SW_KW(italic), SW_KW(bold),
            SW_KW(x_offset), SW_KW(y_offset));
    }
    {
        const sw::MarkMarkupOptions defaults{};
        m.def(
            "mark_markup",
            [](std::string_view markup_text, std::optional<double> hspace, bool italic, bool bold,
               std::optional<double> x_offset, std::optional<double> y_offset) {
                sw::mark_markup(markup_text, {.hspace = hspace,
                                              .italic = italic,
                                              .bold = bold,
                                              .x_offset = x_offset,
                                              .y_offset = y_offset});
            },
            doc("mark_markup"), py::arg("markup_text"), py::kw_only(), SW_KW(hspace), SW_KW(italic),
            SW_KW(bold), SW_KW(x_offset), SW_KW(y_offset));
    }
}

void grid(py::module_& m) {
    {
        const sw::Note16Options defaults{};
        m.def(
            "note16",
            [](int pitch, int sixteenths, int dynamic, int articulation_code, int hairpin, int slur_code,
               int pedal, bool sharp_flag, bool tie_flag) {
                sw::note16(pitch, sixteenths,
                           {.dynamic = dynamic,
                            .articulation_code = articulation_code,
                            .hairpin = hairpin,
                            .slur_code = slur_code,
                            .pedal = pedal,
                            .sharp_flag = sharp_flag,
                            .tie_flag = tie_flag});
            },
            doc("note16"), py::arg("pitch"), py::arg("sixteenths"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(sharp_flag),
            SW_KW(tie_flag));
    }
    {
        const sw::Noten16Options defaults{};
        m.def(
            "noten16",
            [](int count, int pitch, int sixteenths, int dynamic, int articulation_code, int hairpin,
               bool slur_flag, bool pedal_flag, bool sharp_flag) {
                sw::noten16(count, pitch, sixteenths,
                            {.dynamic = dynamic,
                             .articulation_code = articulation_code,
                             .hairpin = hairpin,
                             .slur_flag = slur_flag,
                             .pedal_flag = pedal_flag,
                             .sharp_flag = sharp_flag});
            },
            doc("noten16"), py::arg("count"), py::arg("pitch"), py::arg("sixteenths"), py::kw_only(),
            SW_KW(dynamic), SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_flag), SW_KW(pedal_flag),
            SW_KW(sharp_flag));
    }
    {
        const sw::GridNoteOptions defaults{};
        m.def(
            "lastnote16",
            [](int pitch, int sixteenths, int dynamic, int articulation_code, int hairpin, int slur_code,
               int pedal, bool sharp_flag) {
                sw::lastnote16(pitch, sixteenths,
                               {.dynamic = dynamic,
                                .articulation_code = articulation_code,
                                .hairpin = hairpin,
                                .slur_code = slur_code,
                                .pedal = pedal,
                                .sharp_flag = sharp_flag});
            },
            doc("lastnote16"), py::arg("pitch"), py::arg("sixteenths"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(sharp_flag));
    }
    {
        const sw::Chord16Options defaults{};
        m.def(
            "chord16",
            [](const pitches& chord_pitches, int sixteenths, int dynamic, int articulation_code, int hairpin,
               int slur_code, int pedal, pitches sharp_flags, bool tie_flag) {
                sw::chord16(std::span<const int>(chord_pitches), sixteenths,
                            {.dynamic = dynamic,
                             .articulation_code = articulation_code,
                             .hairpin = hairpin,
                             .slur_code = slur_code,
                             .pedal = pedal,
                             .sharp_flags = std::move(sharp_flags),
                             .tie_flag = tie_flag});
            },
            doc("chord16"), py::arg("pitches"), py::arg("sixteenths"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(sharp_flags),
            SW_KW(tie_flag));
    }
    {
        const sw::Chordn16Options defaults{};
        m.def(
            "chordn16",
            [](int count, const pitches& chord_pitches, int sixteenths, int dynamic, int articulation_code,
               int hairpin, bool slur_flag, bool pedal_flag, pitches sharp_flags) {
                sw::chordn16(count, std::span<const int>(chord_pitches), sixteenths,
                             {.dynamic = dynamic,
                              .articulation_code = articulation_code,
                              .hairpin = hairpin,
                              .slur_flag = slur_flag,
                              .pedal_flag = pedal_flag,
                              .sharp_flags = std::move(sharp_flags)});
            },
            doc("chordn16"), py::arg("count"), py::arg("pitches"), py::arg("sixteenths"), py::kw_only(),
            SW_KW(dynamic), SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_flag), SW_KW(pedal_flag),
            SW_KW(sharp_flags));
    }
    {
        const sw::GridChordOptions defaults{};
        m.def(
            "lastchord16",
            [](const pitches& chord_pitches, int sixteenths, int dynamic, int articulation_code, int hairpin,
               int slur_code, int pedal, pitches sharp_flags) {
                sw::lastchord16(std::span<const int>(chord_pitches), sixteenths,
                                {.dynamic = dynamic,
                                 .articulation_code = articulation_code,
                                 .hairpin = hairpin,
                                 .slur_code = slur_code,
                                 .pedal = pedal,
                                 .sharp_flags = std::move(sharp_flags)});
            },
            doc("lastchord16"), py::arg("pitches"), py::arg("sixteenths"), py::kw_only(), SW_KW(dynamic),
            SW_KW(articulation_code), SW_KW(hairpin), SW_KW(slur_code), SW_KW(pedal), SW_KW(sharp_flags));
    }
    {
        const sw::BarrestOptions defaults{};
        m.def(
            "barrest",
            [](int bars, std::optional<int> numerator, std::optional<int> denominator, bool spacer_flag,
               bool fermata_flag) {
                sw::barrest({.bars = bars,
                             .numerator = numerator,
                             .denominator = denominator,
                             .spacer_flag = spacer_flag,
                             .fermata_flag = fermata_flag});
            },
            doc("barrest"), py::kw_only(), SW_KW(bars), SW_KW(numerator), SW_KW(denominator),
            SW_KW(spacer_flag), SW_KW(fermata_flag));
    }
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
    {
        const sw::TimesigOptions defaults{};
        m.def(
            "timesig",
            [](int numerator, int denominator, bool hidden, bool bar_line, std::optional<bool> hidden_all) {
                sw::timesig(numerator, denominator,
                            {.hidden = hidden, .bar_line = bar_line, .hidden_all = hidden_all});
            },
            doc("timesig"), py::arg("numerator"), py::arg("denominator"), py::kw_only(), SW_KW(hidden),
            SW_KW(bar_line), SW_KW(hidden_all));
    }
    m.def("partial", &sw::partial, doc("partial"), py::arg("duration"));
    {
        const sw::TempoOptions defaults{};
        m.def(
            "tempo",
            [](std::string_view duration, int bpm, int bpm_upper, std::optional<double> padding, bool circa,
               std::optional<double> x_offset, std::optional<double> y_offset, bool straight_flag) {
                sw::tempo(duration, bpm,
                          {.bpm_upper = bpm_upper,
                           .padding = padding,
                           .circa = circa,
                           .x_offset = x_offset,
                           .y_offset = y_offset,
                           .straight_flag = straight_flag});
            },
            doc("tempo"), py::arg("duration"), py::arg("bpm"), py::kw_only(), SW_KW(bpm_upper),
            SW_KW(padding), SW_KW(circa), SW_KW(x_offset), SW_KW(y_offset), SW_KW(straight_flag));
    }
    {
        const sw::TempoTextOptions defaults{};
        m.def(
            "tempo_text",
            [](std::string_view words, text duration, int bpm, int bpm_upper, bool hide_metronome,
               bool change) {
                sw::tempo_text(words, {.duration = std::move(duration),
                                       .bpm = bpm,
                                       .bpm_upper = bpm_upper,
                                       .hide_metronome = hide_metronome,
                                       .change = change});
            },
            doc("tempo_text"), py::arg("words"), py::kw_only(), SW_KW(duration), SW_KW(bpm), SW_KW(bpm_upper),
            SW_KW(hide_metronome), SW_KW(change));
    }
    m.def("clef", &sw::clef, doc("clef"), py::arg("clef_type") = sw::clefs::treble,
          py::arg("hidden") = py::none());
    m.def("staff_no_of_lines", &sw::staff_no_of_lines, doc("staff_no_of_lines"),
          py::arg("lines") = py::none());
    {
        using flag = std::optional<bool>;
        using real = std::optional<double>;
        const sw::StyleOptions defaults{};
        m.def(
            "style",
            [](flag bar_numbers, flag auto_beam, flag dodecaphonic, flag tied_accidentals, flag pedal_mixed,
               flag count_percent, flag numeric_time, flag compress_rests, flag straight_flags, flag stemlets,
               flag knee_gap, flag free_meter, flag trill_to_barline, flag breakable_beams,
               real dynamics_padding, flag hide_barlines, flag hide_timesig, real spacing, flag text_length,
               flag dynamics_spacing) {
                sw::style({.bar_numbers = bar_numbers,
                           .auto_beam = auto_beam,
                           .dodecaphonic = dodecaphonic,
                           .tied_accidentals = tied_accidentals,
                           .pedal_mixed = pedal_mixed,
                           .count_percent = count_percent,
                           .numeric_time = numeric_time,
                           .compress_rests = compress_rests,
                           .straight_flags = straight_flags,
                           .stemlets = stemlets,
                           .knee_gap = knee_gap,
                           .free_meter = free_meter,
                           .trill_to_barline = trill_to_barline,
                           .breakable_beams = breakable_beams,
                           .dynamics_padding = dynamics_padding,
                           .hide_barlines = hide_barlines,
                           .hide_timesig = hide_timesig,
                           .spacing = spacing,
                           .text_length = text_length,
                           .dynamics_spacing = dynamics_spacing});
            },
            doc("style"), py::kw_only(), SW_KW(bar_numbers), SW_KW(auto_beam), SW_KW(dodecaphonic),
            SW_KW(tied_accidentals), SW_KW(pedal_mixed), SW_KW(count_percent), SW_KW(numeric_time),
            SW_KW(compress_rests), SW_KW(straight_flags), SW_KW(stemlets), SW_KW(knee_gap), SW_KW(free_meter),
            SW_KW(trill_to_barline), SW_KW(breakable_beams), SW_KW(dynamics_padding), SW_KW(hide_barlines),
            SW_KW(hide_timesig), SW_KW(spacing), SW_KW(text_length), SW_KW(dynamics_spacing));
    }
}

#undef SW_KW

}  // namespace

PYBIND11_MODULE(_stavewright, m) {
    m.doc() = "Stavewright's routines; import the package stavewright, which adds the named constants.";
    // Error carries stavewright::error's message unchanged.
    const auto& error = py::register_exception<sw::error>(m, "Error", PyExc_Exception);
    frame(m);
    spelled_pitches(m);
    notes(m);
    grid(m);
    controls(m);
    settings(m);
    stavewright_python::install_fast_calls(m, error);
    m.def(
        "flush_echo", [] { std::fflush(stdout); },
        "Flushes the echo (C standard output), for a program that prints from Python between calls and pipes "
        "standard output.");
    // The constants as (group, name, value); the package makes an IntEnum of each group.
    py::list constants;
    for (const auto& constant : stavewright_python::constants)
        constants.append(
            py::make_tuple(std::string(constant.group), std::string(constant.name), constant.value));
    m.attr("_constants") = constants;
}
