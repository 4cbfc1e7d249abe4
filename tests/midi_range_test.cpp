// What the MIDI file can hold, as text: notes that would sound outside MIDI's 0 to 127 (through a staff's
// MIDI transposition or a quarter tone) are refused by every writer of a pitch before it writes anything; the
// notes at the very edges are written; tempo marks too slow for the file keep their mark and hold the MIDI
// tempo at 4 quarters a minute. And the strict reader of MIDI files that the engraving tests use.

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "grid.hpp"
#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

namespace L = sw::letter;
namespace A = sw::alteration;
using sw::Spelling;

// Checks the range rules with tables of cases: a case holds one lambda that opens staves and one
// that makes the call under test, and start() builds a new score before it runs. Refused calls
// must throw sw::error with the score file and the console left as they were; accepted ones must
// give exactly the text in the table. The tests for pitches and tempos share the score Range and
// depend on start() running first. The test of the MIDI reader needs no score and builds its input
// byte by byte.
class midi_range_test : public library_test {
  protected:
    // A fresh score whose staves are opened by `staves` (the last one stays open).
    void start(const std::function<void()>& staves) {
        // The cases leave their last staff open, so the score of the case before must be dropped
        // before a new header is written.
        sw::abandon_score();
        sw::header("Range", {.echo = true});
        staves();
        // The result is dropped on purpose: it takes away what the header and the staves echoed,
        // so that a later console() shows the output of the tested call alone.
        console();
    }
};

void staff(const sw::StaffOptions& options) {
    sw::staff_header(options);
}
// A voice group whose first staff transposes by `leader` and whose second (left open) by `own`.
void voice_group(int leader, int own) {
    // The shared number 7 is what joins the two staves. With (24, 0) pitch 120 is refused at 144;
    // with (0, 24) it is written, so a check that looked at the open staff's own value would fail
    // both cases.
    sw::staff_header({.voice_group = 7, .transpose_midi = leader});
    sw::end_of_staff();
    sw::staff_header({.voice_group = 7, .transpose_midi = own});
}

// staves runs before the score file is read for comparison, call after it. The message is searched
// for inside the error's text, so a case may give just the part that matters to it.
struct refused_case {
    const char* label;
    std::function<void()> staves;
    std::function<void()> call;
    const char* message;
};

// The sounding pitch is the written one plus the staff's transposition, with half a key more or
// less for a quarter tone: 120 + 24 = 144, 58 - 59 = -1, 1 - 1 - 0.5 = -0.5. The last key is 127,
// so 127.5 is already too high.
TEST_F(midi_range_test, pitches_that_would_sound_outside_0_to_127_are_refused_by_every_writer) {
    const auto up24 = [] { staff({.transpose_midi = 24}); };
    const auto none = [] { staff({}); };
    const refused_case cases[] = {
        {"note above", up24, [] { sw::note(120, "4"); },
         "note: pitch 120 would sound at 144 in the MIDI file (staff A's transpose_midi 24), where a note "
         "lies "
         "within 0 to 127"},
        {"note below", [] { staff({.transpose_midi = -59}); }, [] { sw::note(58, "4"); },
         "note: pitch 58 would sound at -1 in the MIDI file (staff A's transpose_midi -59)"},
        {"quarter tone flag at 127", none, [] { sw::note(127, "4", {.quarter_tone_flag = true}); },
         "note: pitch 127 a quarter tone up would sound at 127.5 in the MIDI file, where"},
        {"spelled quarter sharp at 127", none,
         [] {
             sw::note(127, "4", {.spelling = Spelling{L::g, A::quarter_sharp}});
         },
         "note: pitch 127 a quarter tone up would sound at 127.5"},
        {"spelled three quarters sharp", [] { staff({.transpose_midi = 1}); },
         [] {
             // F with three quarters of a sharp is 125 + 1.5 = 126.5, half a key above the given
             // pitch 126. The transposition of 1 takes it to 127.5; without it the same note is
             // within the range.
             sw::note(126, "4", {.spelling = Spelling{L::f, A::three_quarter_sharp}});
         },
         "note: pitch 126 a quarter tone up would sound at 127.5 in the MIDI file (staff A's transpose_midi "
         "1)"},
        {"spelled quarter sharp transposed", up24,
         [] {
             sw::note(103, "4", {.spelling = Spelling{L::g, A::quarter_sharp}});
         },
         "note: pitch 103 a quarter tone up would sound at 127.5 in the MIDI file (staff A's transpose_midi "
         "24)"},
        {"quarter tone down below 0", [] { staff({.transpose_midi = -1}); },
         [] { sw::note(1, "4", {.sharp_flag = false, .quarter_tone_flag = true}); },
         "note: pitch 1 a quarter tone down would sound at -0.5"},
        {"voice group takes its first staff's transposition", [] { voice_group(24, 0); },
         [] { sw::note(120, "4"); },
         "note: pitch 120 would sound at 144 in the MIDI file (transpose_midi 24 of staff A, whose voice "
         "group "
         "staff B joins)"},
        {"chord", up24,
         [] {
             sw::chord({60, 64, 110}, "4");
         },
         "chord: pitch 110 would sound at 134"},
        {"chord of one pitch", up24,
         [] {
             sw::chord({110, 0}, "4");
         },
         "chord: pitch 110 would sound at 134"},
        {"spelled chord", up24,
         [] {
             // One spelling for two pitches: 110 has none of its own and must still be checked, as
             // a plain pitch at 110 + 24 = 134.
             sw::chord({60, 110}, "4", {.spellings = {Spelling{L::c, A::natural}}});
         },
         "chord: pitch 110 would sound at 134"},
        {"spelled chord pitch", none,
         [] {
             // The spellings go with the pitches by position, so the quarter sharp belongs to 127
             // and takes it to 127.5 without any transposition.
             sw::chord({60, 127}, "4", {.spellings = {{L::c, A::natural}, {L::g, A::quarter_sharp}}});
         },
         "chord: pitch 127 a quarter tone up would sound at 127.5"},
        {"fingered chord", up24,
         [] {
             sw::chord({60, 110}, "4", {.fingerings = {1, 2}});
         },
         "chord: pitch 110 would sound at 134"},
        {"note16", up24, [] { sw::note16(110, 4); }, "note16: pitch 110 would sound at 134"},
        {"noten16", up24, [] { sw::noten16(3, 110, 2); }, "noten16: pitch 110 would sound at 134"},
        {"lastnote16", up24, [] { sw::lastnote16(110, 4); }, "lastnote16: pitch 110 would sound at 134"},
        {"note_aux16", up24, [] { sw::note_aux16(110, 4); }, "note_aux16: pitch 110 would sound at 134"},
        {"chord16", up24,
         [] {
             sw::chord16({60, 110}, 4);
         },
         "chord16: pitch 110 would sound at 134"},
        {"chordn16", up24,
         [] {
             sw::chordn16(2, {60, 110}, 2);
         },
         "chordn16: pitch 110 would sound at 134"},
        {"lastchord16", up24,
         [] {
             sw::lastchord16({60, 110}, 4);
         },
         "lastchord16: pitch 110 would sound at 134"},
        {"chord_aux16", up24,
         [] {
             sw::chord_aux16({60, 110}, 4);
         },
         "chord_aux16: pitch 110 would sound at 134"},
        {"grace note",
         [] {
             staff({.transpose_midi = 24});
             // The grace group is opened along with the staff, so its text is already in the file
             // when the comparison copy is read, and the refused note alone is tested.
             sw::start_grace(sw::grace::plain);
         },
         [] { sw::note(110, "16"); }, "note: pitch 110 would sound at 134"},
        {"pitched trill", up24, [] { sw::pitchedtrill_note(110); },
         "pitchedtrill_note: pitch 110 would sound at 134"},
        {"pitch speller", up24, [] { sw::midi_pitch_to_lp(110); },
         "midi_pitch_to_lp: pitch 110 would sound at 134"},
        {"chord speller", up24,
         [] {
             // midi_chord_to_lp takes no arguments, so the pitches are put into the chord scratch
             // file first. With 24 added, 60 would sound at 84, which fits, and 110 at 134, which
             // does not.
             sw::scratch::renew(sw::scratch::file::chord, " 60");
             sw::scratch::append(sw::scratch::file::chord, " 110");
             sw::scratch::append(sw::scratch::file::chord, " -1");
             sw::midi_chord_to_lp();
         },
         "midi_chord_to_lp: pitch 110 would sound at 134"},
    };
    for (const auto& c : cases) {
        start(c.staves);
        // Read after start(), so that the header and the opened staves count as the state that a
        // refusal must leave alone.
        const auto before = file("Range.LY");
        try {
            c.call();
            // Reached when the call did not throw. It records the failure without ending the test,
            // so the remaining cases still run.
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const sw::error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
        }
        // In the chord cases the refused pitch follows one that fits, such as 60 before 110. A
        // writer that checked pitches while writing them would leave half a chord here.
        EXPECT_EQ(file("Range.LY"), before) << c.label;
        EXPECT_EQ(console(), "") << c.label;
    }
}

// Unlike the message of a refused case, text is compared whole, with its leading space and octave
// marks.
struct written_case {
    const char* label;
    std::function<void()> staves;
    std::function<void()> call;
    const char* text;
};

// The edges themselves sound within the range, and a staff's transposition ends with the staff.
TEST_F(midi_range_test, pitches_at_the_edges_of_the_range_are_written) {
    // Both quarter tone cases near the top sound at 126.5, reached from 127 downwards and from 126
    // upwards; 1 a quarter tone down sounds at 0.5. The expected text keeps the written pitch: 60
    // moved up by 67 still prints as c'.
    const written_case cases[] = {
        {"127 untransposed", [] { staff({}); }, [] { sw::note(127, "4"); }, " g''''''4"},
        {"127 a quarter tone down", [] { staff({}); },
         [] { sw::note(127, "4", {.sharp_flag = false, .quarter_tone_flag = true}); }, " geh''''''4"},
        {"126 a quarter tone up", [] { staff({}); }, [] { sw::note(126, "4", {.quarter_tone_flag = true}); },
         " fisih''''''4"},
        {"1 a quarter tone down", [] { staff({}); },
         [] { sw::note(1, "4", {.sharp_flag = false, .quarter_tone_flag = true}); }, " deseh,,,,4"},
        {"60 up 67 to 127", [] { staff({.transpose_midi = 67}); }, [] { sw::note(60, "4"); }, " c'4"},
        {"59 down 59 to 0", [] { staff({.transpose_midi = -59}); },
         [] {
             // 59 - 59 = 0 and 60 - 59 = 1, so the lower note lies exactly on the bottom edge.
             sw::chord({59, 60}, "4");
         },
         " <b c'>4"},
        {"printed transposition only", [] { staff({.transpose_score = 67}); }, [] { sw::note(127, "4"); },
         " g''''''4"},
        {"voice group's own transposition does not count", [] { voice_group(0, 24); },
         [] { sw::note(120, "4"); }, " c''''''4"},
        {"the next staff does not transpose",
         [] {
             // If the first staff's 24 outlived end_of_staff, 120 would sound at 144 and be
             // refused.
             staff({.transpose_midi = 24});
             sw::end_of_staff();
             staff({});
         },
         [] { sw::note16(120, 4); }, " c''''''4"},
        {"rests and spacers", [] { staff({.transpose_midi = 67}); },
         [] {
             // Pitch 0 is written as a rest and -1 as a spacer, so key 0 is not reached by
             // note(0); the chord case above gets there through its transposition.
             sw::note(0, "4");
             sw::chord({-1}, "4");
         },
         " r4 s4"},
    };
    for (const auto& c : cases) {
        start(c.staves);
        EXPECT_EQ(echoed_by("Range.LY", c.call), c.text) << c.label;
    }
}

// A plus sign in text marks the place where the line in held is expected; the loop below puts it
// in.
struct tempo_case {
    const char* label;
    std::function<void()> call;
    const char* text;
};

// One whole note a minute is 4 quarters a minute, or 15000000 microseconds a quarter. The tempo
// event has 24 bits, up to 16777215, so 3 a minute, at 20000000, would not fit.
constexpr const char* held = "  \\set Score.tempoWholesPerMinute = #(ly:make-moment 1/1)\n";

// LilyPond gives the MIDI file whole quarters a minute of the mark's beats (the middle of a range, rounded
// to even): under 4 a minute the mark is followed by the slowest MIDI tempo it can write.
TEST_F(midi_range_test, tempos_too_slow_for_a_midi_file_keep_their_mark_and_hold_the_midi_tempo) {
    // The beat's length in quarters times the beats a minute decides: 15 sixteenths give 3.75 and
    // are held, 16 give 4 and are not. For eighths at 6 to 9 the middle 7.5 rounds to 8, which is
    // 4 quarters; at 5 to 6 the middle 5.5 rounds to 6, which is 3, and is held.
    const tempo_case cases[] = {
        {"3 quarters", [] { sw::tempo("4", 3); }, "  \\tempo 4 =   3\n+"},
        {"4 quarters", [] { sw::tempo("4", 4); }, "  \\tempo 4 =   4\n"},
        {"3 sixteenths", [] { sw::tempo("16", 3); }, "  \\tempo 16 =   3\n+"},
        {"15 sixteenths, 3.75 quarters", [] { sw::tempo("16", 15); }, "  \\tempo 16 =  15\n+"},
        {"16 sixteenths", [] { sw::tempo("16", 16); }, "  \\tempo 16 =  16\n"},
        {"double-dotted quarters, 3.5 quarters", [] { sw::tempo("4..", 2); }, "  \\tempo 4.. =   2\n+"},
        {"dotted half, 3 quarters", [] { sw::tempo("2.", 1); }, "  \\tempo 2. =   1\n+"},
        {"double-dotted half, 3.5 quarters", [] { sw::tempo("2..", 1); }, "  \\tempo 2.. =   1\n+"},
        {"double-dotted whole, 7 quarters", [] { sw::tempo("1..", 1); }, "  \\tempo 1.. =   1\n"},
        {"longa", [] { sw::tempo("\\longa", 1); }, "  \\tempo \\longa =   1\n"},
        {"breve", [] { sw::tempo("\\breve", 1); }, "  \\tempo \\breve =   1\n"},
        {"range 3 to 4 plays 4", [] { sw::tempo("4", 3, {.bpm_upper = 4}); }, "  \\tempo 4 =   3-  4\n"},
        {"range 2 to 5 plays 4 (3.5 to even)", [] { sw::tempo("4", 2, {.bpm_upper = 5}); },
         "  \\tempo 4 =   2-  5\n"},
        {"range 2 to 3 plays 2 (2.5 to even)", [] { sw::tempo("4", 2, {.bpm_upper = 3}); },
         "  \\tempo 4 =   2-  3\n+"},
        {"markup form plays bpm, not the range", [] { sw::tempo("4", 3, {.bpm_upper = 90, .circa = true}); },
         "  \\once \\set Score.tempoHideNote = ##t\n  \\tempo 4 =   3\n+"
         "  \\once \\override Score.RehearsalMark.self-alignment-X = #LEFT\n  \\mark \\markup {\n"
         "    \\concat { \\small {\n      \\general-align #Y #DOWN \\note #\"4\" #1 \\larger \" = ca.  3 - "
         "90\" }\n"
         "    }\n  }\n"},
        {"words", [] { sw::tempo_text("Lento", {.duration = "4", .bpm = 3}); },
         "  \\tempo \"Lento\" 4 = 3\n+"},
        {"words, hidden metronome",
         [] { sw::tempo_text("Lento", {.duration = "16", .bpm = 3, .hide_metronome = true}); },
         "  \\once \\set Score.tempoHideNote = ##t\n  \\tempo \"Lento\" 16 = 3\n+"},
        {"words with a range", [] { sw::tempo_text("Lento", {.duration = "8", .bpm = 6, .bpm_upper = 9}); },
         "  \\tempo \"Lento\" 8 = 6-9\n"},
        {"words with a slow range",
         [] { sw::tempo_text("Lento", {.duration = "8", .bpm = 5, .bpm_upper = 6}); },
         "  \\tempo \"Lento\" 8 = 5-6\n+"},
        {"words without a metronome", [] { sw::tempo_text("Lento"); }, "  \\tempo \"Lento\"\n"},
    };
    for (const auto& c : cases) {
        start([] { staff({}); });
        std::string expected = c.text;
        // The search starts again from the front after each replacement. It ends because held
        // itself contains no plus sign; one added there would make the loop endless.
        for (std::size_t at; (at = expected.find('+')) != std::string::npos;) expected.replace(at, 1, held);
        EXPECT_EQ(echoed_by("Range.LY", c.call), expected) << c.label;
    }
}

// Files that a strict reader refuses, each a small change to one that it reads.
TEST(strict_midi_reader, refuses_files_that_break_the_format) {
    // Puts the chunk name and a four-byte length, high byte first, before the events. The upper
    // two bytes are fixed at zero, so events may take up to 65535 bytes; a note with the end event
    // takes 13.
    const auto track = [](const std::string& events) {
        const auto n = events.size();
        return std::string("MTrk") + '\0' + '\0' + static_cast<char>(n >> 8) + static_cast<char>(n & 0xff) +
               events;
    };
    // The explicit lengths here and below are needed because the bytes contain zeros, at which a
    // plain literal would be cut off. The header declares format 1, one track and 0x0180 = 384
    // ticks a quarter.
    const std::string head = std::string("MThd\0\0\0\6\0\1\0\1\1\x80", 14);
    const std::string end = std::string("\0\xff\x2f\0", 4);
    // The note-off waits 0x83 0x00 ticks, seven bits to a byte: 3 * 128 + 0 = 384, one quarter.
    const std::string note = std::string("\0\x90\x3c\x5a\x83\0\x80\x3c\0", 9);
    const std::string tempo = std::string("\0\xff\x51\3\x0f\x42\x40", 7);
    const std::string key = std::string("\0\xff\x59\2\xfa\0", 6);
    const auto read = [](const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream("x.midi", std::ios::binary) << bytes;
        return testing_support::read_midi("x.midi");
    };
    struct bad {
        const char* label;
        std::string bytes;
    };
    // Most cases spoil one event; the others spoil the structure. For the track longer than the
    // file, substr applies to the track alone: 20 of its 21 bytes stay, while its length still
    // promises 13 bytes of events.
    const bad cases[] = {
        {"note 128", head + track(std::string("\0\x90\x80\x5a", 4) + end)},
        {"velocity 128", head + track(std::string("\0\x90\x3c\x80", 4) + end)},
        {"running status first", head + track(std::string("\0\x3c\x5a", 3) + end)},
        {"tempo of 4 bytes", head + track(std::string("\0\xff\x51\4\1\x31\x2d\0", 8) + end)},
        {"8 flats", head + track(std::string("\0\xff\x59\2\xf8\0", 6) + end)},
        {"mode 2", head + track(std::string("\0\xff\x59\2\2\2", 6) + end)},
        {"no end of track", head + track(note)},
        {"events after the end", head + track(end + note)},
        {"track longer than the file", head + track(note + end).substr(0, 20)},
        {"track count beyond the chunks", std::string("MThd\0\0\0\6\0\1\0\2\1\x80", 14) + track(note + end)},
        {"bytes after the last track", head + track(note + end) + "x"},
    };
    for (const auto& c : cases) EXPECT_THROW(read(c.bytes), std::runtime_error) << c.label;

    // The same building blocks, unspoiled, must be read, which shows that the reader does not
    // simply refuse everything made here.
    const auto midi = read(head + track(tempo + key + note + end));
    // ASSERT rather than EXPECT, as here and below the first element is read next and an empty
    // list has none.
    ASSERT_EQ(midi.notes.size(), 1U);
    EXPECT_EQ(midi.notes[0].pitch, 60);
    EXPECT_EQ(midi.notes[0].end, 384);
    ASSERT_EQ(midi.tempos.size(), 1U);
    EXPECT_EQ(midi.tempos[0].micros_per_quarter, 1000000);
    ASSERT_EQ(midi.keys.size(), 1U);
    // The key's byte 0xfa is read as a signed number, 250 - 256 = -6, that is 6 flats.
    EXPECT_EQ(midi.keys[0].fifths, -6);
}

}  // namespace
