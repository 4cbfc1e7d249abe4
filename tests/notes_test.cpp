// Pitch spelling, attachments, notes, chords, pending text and rehearsal marks.

#include "notes.hpp"

#include <filesystem>
#include <functional>
#include <limits>
#include <numeric>

#include "library_fixture.hpp"
#include "scratch.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// Each test body starts with a score titled Notes open and one staff begun. The helper by returns
// console and file text apart, which matters for tremolos, since those go to the file alone;
// echoed serves where one string is enough.
class notes_test : public library_test {
  protected:
    // The score must be open before notes can be written. The last line discards the echo of
    // header and staff_header, because several tests compare the console with an empty string.
    void SetUp() override {
        library_test::SetUp();
        sw::header("Notes");
        sw::staff_header();
        console();
    }

    // What one call adds to the console and to the score file.
    written by(const std::function<void()>& call) { return added_by("Notes.LY", call); }
    std::string echoed(const std::function<void()>& call) { return echoed_by("Notes.LY", call); }
};

// sharp chooses between the sharp and flat names of a black key; with quarter_tone it sets the
// direction of the quarter tone instead, so 60 becomes cih' or ceh' and 61 becomes cisih' or
// deseh'.
struct pitch_case {
    int pitch;
    bool sharp;
    bool quarter_tone;
    const char* expected;
};

// The octave mark follows from pitch / 12 - 4: 48 gives 0 and a bare c, 60 gives 1 and c', 21
// gives -3 and a,,,. The pairs 47 and 48, 107 and 108, 119 and 120 sit on both sides of an octave
// change. 0 and -1 are a rest and a spacer and ignore the flags.
TEST_F(notes_test, pitches_spell_in_absolute_octaves) {
    const pitch_case cases[] = {
        {60, true, false, "c'"},       {59, true, false, "b"},        {48, true, false, "c"},
        {47, true, false, "b,"},       {36, true, false, "c,"},       {21, true, false, "a,,,"},
        {9, true, false, "a,,,,"},     {1, true, false, "cis,,,,"},   {72, true, false, "c''"},
        {107, true, false, "b''''"},   {108, true, false, "c'''''"},  {119, false, false, "b'''''"},
        {120, true, false, "c''''''"}, {127, true, false, "g''''''"}, {61, true, false, "cis'"},
        {61, false, false, "des'"},    {70, true, false, "ais'"},     {70, false, false, "bes'"},
        {63, false, false, "ees'"},    {60, true, true, "cih'"},      {60, false, true, "ceh'"},
        {61, true, true, "cisih'"},    {61, false, true, "deseh'"},   {0, false, true, "r"},
        {-1, false, true, "s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(echoed([&] { sw::midi_pitch_to_lp(c.pitch, c.sharp, c.quarter_tone); }), c.expected)
            << "pitch " << c.pitch << " sharp " << c.sharp << " quarter tone " << c.quarter_tone;
    }
    // -2 and 128 lie just past the two ends of the accepted range, -1 to 127.
    EXPECT_THROW(sw::midi_pitch_to_lp(-2), sw::error);
    EXPECT_THROW(sw::midi_pitch_to_lp(128), sw::error);
    EXPECT_THROW(sw::note(128, "4"), sw::error);
    EXPECT_THROW(sw::chord({60, 128}, "4"), sw::error);
    EXPECT_EQ(console(), "");
    // The 60 in the refused chord is valid, so the failure comes at its second pitch; no chord
    // file may be left from the first.
    EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
}

// dynamics takes a dynamic and a hairpin code and writes them in that order; 0 writes nothing for
// either. Articulation 8 is an accent and a staccato together, and pedal 3 lifts and presses
// again. Articulation 9, slur 3 and pedal 4 lie past their tables and write nothing instead of
// being refused.
TEST_F(notes_test, attachments_write_their_table_entries) {
    struct attachment_case {
        std::function<void()> call;
        const char* expected;
    };
    const attachment_case cases[] = {
        {[] { sw::dynamics(4, 0); }, "\\p"},
        {[] { sw::dynamics(0, 3); }, "\\!"},
        {[] { sw::dynamics(11, 2); }, "\\sfz\\>"},
        {[] { sw::dynamics(12, 1); }, "\\fp\\<"},
        {[] { sw::dynamics(1, 0); }, "\\pppp"},
        {[] { sw::dynamics(0, 0); }, ""},
        {[] { sw::articulation(2); }, "->"},
        {[] { sw::articulation(7); }, "-+"},
        {[] { sw::articulation(8); }, "->-."},
        {[] { sw::articulation(9); }, ""},
        {[] { sw::articulation(0); }, ""},
        {[] { sw::slur(1); }, "("},
        {[] { sw::slur(2); }, ")"},
        {[] { sw::slur(3); }, ""},
        {[] { sw::ped(1); }, "\\sustainOn"},
        {[] { sw::ped(3); }, "\\sustainOff\\sustainOn"},
        {[] { sw::ped(4); }, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
}

// Dynamics and hairpins are refused on both sides of their range, while an articulation is refused
// when negative; one that is too high is silently empty, as the test above shows.
TEST_F(notes_test, codes_outside_the_tables_are_refused) {
    EXPECT_THROW(sw::dynamics(13, 0), sw::error);
    EXPECT_THROW(sw::dynamics(-1, 0), sw::error);
    EXPECT_THROW(sw::dynamics(0, 4), sw::error);
    EXPECT_THROW(sw::dynamics(0, -1), sw::error);
    EXPECT_THROW(sw::articulation(-1), sw::error);
    // The bad dynamic must be found before the note is echoed, or a lone c'4 would reach the
    // console.
    EXPECT_THROW(sw::note(60, "4", {.dynamic = 13}), sw::error);
    EXPECT_EQ(console(), "");
}

// The tremolo is left out of the echo, so the two outputs differ on purpose and have to be
// compared apart. 0 and -1 stand for no tremolo.
TEST_F(notes_test, tremolo_reaches_the_score_file_only) {
    const struct {
        int value;
        const char* file;
    } cases[] = {{8, ":8"}, {16, ":16"}, {64, ":64"}, {1, ":1"}, {0, ""}, {-1, ""}};
    for (const auto& c : cases) {
        const auto w = by([&] { sw::tremolo(c.value); });
        EXPECT_EQ(w.console, "");
        EXPECT_EQ(w.file, c.file) << c.value;
    }
    // LilyPond takes a note value after the colon: ":3" is a fatal error, ":100" would be ":**".
    for (int value : {3, 12, 99, 100, 128}) {
        // The throws are checked inside the captured call, so w.file holds whatever all three
        // routines wrote and one comparison covers them. 128 is a power of two and is refused all
        // the same.
        const auto w = by([&] {
            EXPECT_THROW(sw::tremolo(value), sw::error) << value;
            EXPECT_THROW(sw::note(60, "4", {.tremolo_value = value}), sw::error) << value;
            EXPECT_THROW(sw::chord({60, 64}, "4", {.tremolo_value = value}), sw::error) << value;
        });
        EXPECT_EQ(w.file, "") << value;
    }
}

// A 0 ends a chord's pitch list, and blanks after a duration are cut. Where sharp_flags is shorter
// than the chord, the missing entries count as sharp: with {0}, 61 becomes des' while 63 and 66
// stay dis' and fis'.
TEST_F(notes_test, notes_and_chords_of_the_worked_examples) {
    EXPECT_EQ(echoed([] { sw::note(60, "4"); }), " c'4");
    EXPECT_EQ(echoed([] { sw::note(62, "8.", {.dynamic = 5, .articulation_code = 1, .slur_code = 1}); }),
              " d'8.\\mp-.(");
    EXPECT_EQ(echoed([] { sw::chord({60, 64, 67, 0}, "2", {.tie_flag = true}); }), " <c' e' g'>2~");
    EXPECT_EQ(echoed([] { sw::note(0, "1"); }), " r1");
    EXPECT_EQ(echoed([] { sw::note(-1, "2", {.slur_code = 2}); }), " s2)");
    EXPECT_EQ(echoed([] { sw::note(61, "4  ", {.sharp_flag = false}); }), " des'4");
    EXPECT_EQ(echoed([] { sw::chord({61, 65, 68}, "4", {.sharp_flags = {0, 0, 0}}); }), " <des' f' aes'>4");
    EXPECT_EQ(echoed([] { sw::chord({61, 63, 66}, "4", {.sharp_flags = {0}}); }), " <des' dis' fis'>4");
}

// The first pitch decides: a leading 0 or -1 makes the whole call a rest or spacer, and the
// pitches after it are dropped. Later on, a 0 or any negative value ends the list, so -3 is not
// refused as a pitch and 70 is never written.
TEST_F(notes_test, short_pitch_lists_become_notes_and_leave_no_chord_file) {
    EXPECT_EQ(echoed([] { sw::chord({64, 0}, "4", {.tie_flag = true}); }), " e'4~");
    EXPECT_EQ(echoed([] { sw::chord({64}, "8"); }), " e'8");
    EXPECT_EQ(echoed([] { sw::chord({-1, 60}, "2"); }), " s2");
    EXPECT_EQ(echoed([] { sw::chord({0, 60, 64}, "1", {.dynamic = 4}); }), " r1\\p");
    EXPECT_EQ(echoed([] { sw::chord({62, 65, -3, 70}, "4"); }), " <d' f'>4");
    EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
    // An empty list has no first pitch to fall back on, so it is refused.
    EXPECT_THROW(sw::chord(std::span<const int>{}, "4"), sw::error);
}

TEST_F(notes_test, chords_hold_up_to_256_pitches) {
    std::vector<int> pitches(257);
    std::iota(pitches.begin(), pitches.end(), 0);
    // The values run from 1 to 127 and start again, which avoids a 0 that would end the chord
    // early. Indexes 254 and 255 therefore hold 1 and 2, the cis,,,, and d,,,, expected at the
    // end.
    for (int& pitch : pitches) pitch = pitch % 127 + 1;
    // 257 pitches are one too many, and the refusal must leave no chord file.
    EXPECT_THROW(sw::chord(pitches, "4"), sw::error);
    EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
    // Cutting off the last pitch leaves exactly the largest chord allowed.
    pitches.resize(256);
    const auto w = echoed([&] { sw::chord(pitches, "4"); });
    EXPECT_TRUE(w.starts_with(" <cis,,,, d,,,,")) << w;
    EXPECT_TRUE(w.ends_with(" g'''''' cis,,,, d,,,,>4")) << w;
    EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
}

TEST_F(notes_test, chord_tremolo_shows_in_the_file_only) {
    const auto w = by([] { sw::chord({60, 64}, "4", {.tremolo_value = 32}); });
    EXPECT_EQ(w.console, " <c' e'>4");
    EXPECT_EQ(w.file, " <c' e'>4:32");
}

// The chord file holds one pitch to a record, and -1 closes the list. Two calls in a row give the
// same text, so reading starts from the top and does not use the file up. One pitch still gets its
// brackets here, unlike in chord.
TEST_F(notes_test, midi_chord_to_lp_reads_the_chord_file_from_its_start) {
    EXPECT_THROW(sw::midi_chord_to_lp(), sw::error);  // no chord is being written
    sw::scratch::renew(sw::scratch::file::chord, "          60");
    sw::scratch::append(sw::scratch::file::chord, " -1");
    EXPECT_EQ(echoed([] { sw::midi_chord_to_lp(); }), "<c'>");
    EXPECT_EQ(echoed([] { sw::midi_chord_to_lp(); }), "<c'>");
}

// A multiplier may follow the note value and its dots, as a whole number or a fraction, more than
// once. Blanks at the end are allowed, blanks inside are not. 1024 is the shortest value accepted
// and 2048 is refused.
TEST_F(notes_test, durations_are_lilypond_durations_of_one_to_nine_characters) {
    for (const char* duration : {"4", "8.", "2..", "16", "128", "1024", "1", "\\breve", "\\longa.", "4*2/3",
                                 "2.*3", "8*1/16*3", "4       "}) {
        // The expected text is the duration cut after its last character that is not a blank.
        EXPECT_EQ(echoed([&] { sw::note(60, duration); }),
                  " c'" + std::string(duration).substr(0, std::string(duration).find_last_not_of(' ') + 1));
    }
    // 1234567890 has ten characters, one too many. 4*1234567 has nine and so fits the length; it
    // is its factor that is refused.
    for (const char* duration : {"", "   ", "3", "0", "2048", "12", "4*", "4*0", "4*2/", "4*2/0", ".4", "4 .",
                                 "4x", "\\brev", "1234567890", "4*1234567"}) {
        EXPECT_THROW(sw::note(60, duration), sw::error) << duration;
        EXPECT_THROW(sw::chord({60, 64}, duration), sw::error) << duration;
    }
    EXPECT_EQ(console(), "");
}

// Expected order: tremolo, dynamic, hairpin, articulation, slur, pedal, waiting text, tie. The
// order of the fields in the options has no part in it.
TEST_F(notes_test, every_attachment_in_order_with_pending_text_before_the_tie) {
    // text writes nothing to the score; it waits in temp_TEXT until the next note takes it.
    sw::text("Solo");
    const auto w = by([] {
        sw::note(60, "4",
                 {.dynamic = 4,
                  .articulation_code = 2,
                  .hairpin = 1,
                  .slur_code = 1,
                  .pedal = 1,
                  .tremolo_value = 16,
                  .tie_flag = true});
    });
    EXPECT_EQ(w.console, " c'4\\p\\<->(\\sustainOn^\\markup { \"Solo\" }~");
    EXPECT_EQ(w.file, " c'4:16\\p\\<->(\\sustainOn^\\markup { \"Solo\" }~");
    // The note used the text up, so its file is gone and the next note comes out plain.
    EXPECT_FALSE(std::filesystem::exists("temp_TEXT"));
    EXPECT_EQ(echoed([] { sw::note(62, "4"); }), " d'4");
}

// A new text replaces the one that waits. Position 2 sets it below with _, and the default sets it
// above with ^. As soon as one offset is given both are written, the other as 0.0, each in four
// columns with one decimal, so 1.5 gets a leading blank.
TEST_F(notes_test, pending_text_file_holds_the_markup_and_256_blanks) {
    sw::text("Solo", {.italic = true});
    EXPECT_EQ(console(), "");
    EXPECT_EQ(file("temp_TEXT"), "^\\markup { \\italic \"Solo\" }" + std::string(256, ' '));
    sw::text("Dolce", {.position = 2, .italic = true, .bold = true});
    EXPECT_EQ(file("temp_TEXT"), "_\\markup { \\italic \\bold \"Dolce\" }" + std::string(256, ' '));
    sw::text("Up", {.y_offset = 1.5});
    EXPECT_EQ(file("temp_TEXT"),
              "-\\tweak extra-offset #'( 0.0 .  1.5)^\\markup { \"Up\" }" + std::string(256, ' '));
    sw::text("Say \"hi\" \\o/", {.x_offset = -2.0, .y_offset = 99.9});
    EXPECT_EQ(file("temp_TEXT"),
              "-\\tweak extra-offset #'(-2.0 . 99.9)^\\markup { \"Say \\\"hi\\\" \\\\o/\" }" +
                  std::string(256, ' '));
    // Offsets that would be asterisks, and words that would split the record, are refused; the older text
    // stays.
    for (const auto& options : {sw::TextOptions{.y_offset = 100.0}, sw::TextOptions{.x_offset = -10.0},
                                sw::TextOptions{.x_offset = std::numeric_limits<double>::quiet_NaN()}}) {
        // 100.0 and -10.0 need five characters and have four columns; a value that is not a number
        // cannot be written either.
        EXPECT_THROW(sw::text("Far", options), sw::error);
    }
    EXPECT_THROW(sw::text("two\nlines"), sw::error);
    EXPECT_THROW(sw::text("tab\there"), sw::error);
    // The text from before the refused calls still waits, which shows that the checks come before
    // the file is replaced.
    EXPECT_TRUE(file("temp_TEXT").starts_with("-\\tweak extra-offset #'(-2.0 . 99.9)"));
}

TEST_F(notes_test, pending_text_edge_cases) {
    // Blank words still make a record, of padding alone. The next chord takes it, writes nothing
    // for it and removes the file.
    sw::text("   ");
    EXPECT_EQ(file("temp_TEXT"), std::string(256, ' '));
    EXPECT_EQ(echoed([] { sw::chord({60, 64}, "4"); }), " <c' e'>4");
    EXPECT_FALSE(std::filesystem::exists("temp_TEXT"));

    sw::text("Solo");
    // Position 3 is neither above nor below: the new text is not stored, and the waiting Solo is
    // dropped with it.
    sw::text("Tutti", {.position = 3});
    EXPECT_FALSE(std::filesystem::exists("temp_TEXT"));

    // The whole record is copied: words with two blanks, and an offset with a leading blank.
    sw::text("a  b");
    EXPECT_EQ(echoed([] { sw::note(0, "4"); }), " r4^\\markup { \"a  b\" }");
    sw::text("above", {.y_offset = 3.0});
    EXPECT_EQ(echoed([] { sw::note(60, "4"); }),
              " c'4-\\tweak extra-offset #'( 0.0 .  3.0)^\\markup { \"above\" }");

    // The limit is 99 characters, counted without blanks at the end, so the 102 characters of the
    // next call pass.
    EXPECT_THROW(sw::text(std::string(100, 'x')), sw::error);
    sw::text(std::string(99, 'x') + "   ");
    EXPECT_EQ(echoed([] { sw::note(60, "1"); }), " c'1^\\markup { \"" + std::string(99, 'x') + "\" }");
}

// Blanks inside the record are kept and those at its end are cut. The 303 characters before the
// padding must come out whole. Reading removes the file, so a second call has nothing to read and
// throws.
TEST_F(notes_test, temp_reader_text_copies_the_whole_record_without_its_padding) {
    sw::scratch::create(sw::scratch::file::text);
    sw::scratch::write(sw::scratch::file::text, std::string(300, 'y') + "  z" + std::string(256, ' '));
    EXPECT_EQ(echoed([] { sw::temp_reader_text(); }), std::string(300, 'y') + "  z");
    EXPECT_FALSE(std::filesystem::exists("temp_TEXT"));
    EXPECT_THROW(sw::temp_reader_text(), sw::error);
}

// The note leaves its line open, so the mark begins with a line end. That line end is written
// before every accepted mark here, even where the previous mark has already closed its line.
TEST_F(notes_test, rehearsal_marks_start_a_line_of_their_own) {
    sw::note(60, "4");
    console();
    EXPECT_EQ(echoed([] { sw::mark_markup("Coda", {.hspace = 2.5, .bold = true}); }),
              "\n  \\mark \\markup { \\hspace#2.5 \\bold \"Coda\"}\n");
    // hspace is written without padding, while the offsets keep their four columns, as in 1.5 with
    // a leading blank. An hspace of 0.0 is still written, because a value that was set differs
    // from one left out.
    const struct {
        sw::MarkMarkupOptions options;
        const char* expected;
    } cases[] = {
        {{.hspace = 0.0}, "\n  \\mark \\markup { \\hspace#0.0 \"A\"}\n"},
        {{.hspace = -1.5}, "\n  \\mark \\markup { \\hspace#-1.5 \"A\"}\n"},
        {{.hspace = 12.5}, "\n  \\mark \\markup { \\hspace#12.5 \"A\"}\n"},
        {{.italic = true}, "\n  \\mark \\markup { \\italic \"A\"}\n"},
        {{.x_offset = 1.5},
         "\n  \\once \\override Score.RehearsalMark.extra-offset = #'( 1.5 .  0.0)  \\mark \\markup { "
         "\"A\"}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed([&] { sw::mark_markup("A  ", c.options); }), c.expected);
    EXPECT_EQ(echoed([] { sw::mark_markup("\"Fine\"  al \\ Coda"); }),
              "\n  \\mark \\markup { \"\\\"Fine\\\"  al \\\\ Coda\"}\n");
    // Nothing is written, not even the line end, for values that cannot be written.
    for (const auto& options :
         {sw::MarkMarkupOptions{.hspace = 100.0}, sw::MarkMarkupOptions{.hspace = -10.0},
          sw::MarkMarkupOptions{.y_offset = 100.0}}) {
        // The throw is caught inside the captured call, so echoed can return and show that not
        // even the line end was written.
        EXPECT_EQ(echoed([&] { EXPECT_THROW(sw::mark_markup("A", options), sw::error); }), "");
    }
    EXPECT_EQ(echoed([] { EXPECT_THROW(sw::mark_markup("A\rB"), sw::error); }), "");
    EXPECT_THROW(sw::mark_markup("  "), sw::error);
}

// A value that a step shared by many routines refuses (spelling a pitch, an attachment, a duration, a number
// in its columns, a text check, a scratch read, the staff list) is reported under the name of the routine
// that the program called. Each case runs in a score of its own: the footer cases end theirs.
TEST_F(notes_test, refusals_name_the_routine_that_the_program_called) {
    using sw::scratch::file;
    // The lists are static so that the lambdas below can name them without capturing them.
    static const std::vector<int> dyad = {60, 64};
    static const std::vector<int> dyad_up_to_200 = {60, 200};
    static const std::vector<int> too_many_pitches(257, 60);
    // Several cases take a detour: chord with the single pitch 200 is written as a note, yet the
    // message must say chord, not note, and chord16 with one pitch is held to the same.
    const struct {
        const char* routine;
        const char* fault;  // the refusing step's own words, so that the case reaches the step it means to
        std::function<void()> call;
    } cases[] = {
        {"note", "pitch 200 lies outside -1 to 127", [] { sw::note(200, "4"); }},
        {"note", "\"3\" is no LilyPond duration", [] { sw::note(60, "3"); }},
        {"note", "dynamic 13 lies outside 0 to 12", [] { sw::note(60, "4", {.dynamic = 13}); }},
        {"note", "articulation -1 is negative", [] { sw::note(60, "4", {.articulation_code = -1}); }},
        {"note", "tremolo 3 is no note value", [] { sw::note(60, "4", {.tremolo_value = 3}); }},
        {"chord", "pitch 200 lies outside -1 to 127", [] { sw::chord(dyad_up_to_200, "4"); }},
        {"chord", "pitch 200 lies outside -1 to 127", [] { sw::chord({200}, "4"); }},
        {"chord", "hairpin 4 lies outside 0 to 3", [] { sw::chord({60}, "4", {.hairpin = 4}); }},
        {"chord", "\"4*\" is no LilyPond duration", [] { sw::chord(dyad, "4*"); }},
        {"chord", "a chord holds at most 256 pitches", [] { sw::chord(too_many_pitches, "4"); }},
        {"note16", "pitch 200 lies outside -1 to 127", [] { sw::note16(200, 4); }},
        {"noten16", "dynamic 13 lies outside 0 to 12", [] { sw::noten16(2, 60, 4, {.dynamic = 13}); }},
        {"lastnote16", "pitch 200 lies outside -1 to 127", [] { sw::lastnote16(200, 4); }},
        {"chord16", "pitch 200 lies outside -1 to 127", [] { sw::chord16(dyad_up_to_200, 4); }},
        {"chord16", "pitch 200 lies outside -1 to 127", [] { sw::chord16({200}, 20); }},
        {"chordn16", "hairpin 4 lies outside 0 to 3", [] { sw::chordn16(2, dyad, 4, {.hairpin = 4}); }},
        {"lastchord16", "pitch 200 lies outside -1 to 127", [] { sw::lastchord16(dyad_up_to_200, 4); }},
        {"barrest", "the number of bars 100 does not fit", [] { sw::barrest({.bars = 100}); }},
        {"pitchedtrill_note", "pitch 200 lies outside -1 to 127", [] { sw::pitchedtrill_note(200); }},
        {"start_tuplet", "numerator 100 does not fit", [] { sw::start_tuplet(100, 2, 4); }},
        {"start_repeat", "times 100 does not fit", [] { sw::start_repeat(100); }},
        {"start_bracket", "times 100 does not fit", [] { sw::start_bracket(100); }},
        {"text", "holds a line break or another control character", [] { sw::text("a\tb"); }},
        {"mark_markup", "hspace 1000.000000 does not fit", [] { sw::mark_markup("A", {.hspace = 1000.0}); }},
        {"timesig", "numerator 1000 does not fit", [] { sw::timesig(1000, 4); }},
        {"tempo", "bpm 1000 does not fit", [] { sw::tempo("4", 1000); }},
        {"staff_no_of_lines", "line count 10 does not fit", [] { sw::staff_no_of_lines(10); }},
        {"style", "spacing 1000.000000 does not fit", [] { sw::style({.spacing = 1000.0}); }},
        {"footer", "the scratch file temp_staff_name is missing",
         [] {
             // The staff is ended first, so that the missing file is met by footer and not by
             // end_of_staff.
             sw::end_of_staff();
             sw::scratch::remove(file::staff_name);
             sw::footer();
         }},
        {"footer", "pitch 159 lies outside -1 to 127",
         [] {
             sw::end_of_staff();
             sw::scratch::overwrite(file::staff_ref_name, "A T  0 F  99   0");  // transposed 99 semitones up
             sw::footer();
         }},
        // Called directly, the routines that the others share name themselves.
        {"midi_pitch_to_lp", "pitch 200 lies outside -1 to 127", [] { sw::midi_pitch_to_lp(200); }},
        {"dynamics", "hairpin 4 lies outside 0 to 3", [] { sw::dynamics(0, 4); }},
    };
    for (const auto& c : cases) {
        // Drops the score left open by SetUp or by the case before, whatever state a refusal left
        // it in, so that header can start a new one.
        sw::abandon_score();
        sw::header("Notes");
        sw::staff_header();
        try {
            c.call();
            ADD_FAILURE() << c.routine << " accepted what should have been refused: " << c.fault;
        } catch (const sw::error& e) {
            const std::string message = e.what();
            // The colon belongs to the check: without it, a message from note16 would pass for one
            // from note.
            EXPECT_TRUE(message.starts_with(std::string(c.routine) + ": ")) << message;
            // The fault is searched for anywhere in the message, because the text may go on after
            // it.
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

}  // namespace
