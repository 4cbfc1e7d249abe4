// Sixteenth-grid notes and chords, and bar rests: the text each call writes, on both channels.

#include "grid.hpp"

#include <filesystem>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// One row of a table: a library call and the exact text it must add, leading space included.
struct call_case {
    std::function<void()> call;
    std::string expected;
};

class grid_test : public library_test {
  protected:
    // Each test starts with an open staff in Grid.LY. The final console() takes away what the
    // header and staff wrote, so that later checks see only the text of the call under test.
    void SetUp() override {
        library_test::SetUp();
        sw::header("Grid");
        sw::staff_header();
        console();
    }

    // What one call adds, the same on the console and in the score file; no chord file is left behind.
    std::string echoed(const std::function<void()>& call) {
        std::string out = echoed_by("Grid.LY", call);
        EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
        return out;
    }

    // The cases run in order on the same open score, so a mark left pending by one would show up
    // in the next. The index in the message tells which row failed, since the calls themselves
    // cannot be printed.
    void expect_all(std::span<const call_case> cases) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            EXPECT_EQ(echoed(cases[k].call), cases[k].expected) << "case " << k;
        }
    }
};

// The text of one call of a bar's whole width for a count of 1 to 16 sixteenths.
const char* const single_values[] = {"",      " c'16",      " c'8",   " c'8.",      " c'4",     " c'4~c'16",
                                     " c'4.", " c'4..",     " c'2",   " c'2~c'16",  " c'2~c'8", " c'2~c'8.",
                                     " c'2.", " c'2.~c'16", " c'2..", " c'2~c'4..", " c'1"};

// The table is indexed by the count itself, so entry 0 is only a filler. Counts with no single
// note value become two tied pieces, the longer first: 5 is 4 + 1, 11 is 8 + 3, and 15 is 8 + 7,
// not 12 + 3. Up to 16, note16 must write the same as note_aux16.
TEST_F(grid_test, every_count_of_a_bar_has_its_note_value) {
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(echoed([&] { sw::note_aux16(60, n); }), single_values[n]) << n;
        EXPECT_EQ(echoed([&] { sw::note16(60, n); }), single_values[n]) << n;
    }
}

// Beyond one bar, note16 writes whole notes first and the remainder last: 36 is 16 + 16 + 4,
// giving c'1~ c'1~ c'4. A tie between such parts is followed by a space, while the tie inside a
// split remainder is not. The tie flag adds one more tie after the last piece.
TEST_F(grid_test, notes_and_rests_of_the_worked_examples) {
    const call_case cases[] = {
        {[] { sw::note_aux16(60, 4); }, " c'4"},
        {[] { sw::note_aux16(60, 5); }, " c'4~c'16"},
        {[] { sw::note_aux16(0, 5); }, " r4 r16"},
        {[] { sw::note_aux16(62, 11, {.slur_code = 1}); }, " d'2(~d'8."},
        {[] { sw::note16(60, 16); }, " c'1"},
        {[] { sw::note16(60, 17); }, " c'1~ c'16"},
        {[] { sw::note16(60, 32, {.tie_flag = true}); }, " c'1~ c'1~"},
        {[] { sw::note16(60, 36); }, " c'1~ c'1~ c'4"},
        {[] { sw::note16(60, 20, {.slur_code = 2, .pedal = 1}); }, " c'1\\sustainOn~ c'4)"},
        {[] { sw::note16(61, 4, {.sharp_flag = false}); }, " des'4"},
    };
    expect_all(cases);
}

// Marks come in a fixed order: dynamic, hairpin, articulation, slur, pedal. On a split note, those
// that begin something go to the first piece, and a closing slur or pedal release goes to the
// last, so that the slur or pedal covers the note's full length.
TEST_F(grid_test, attachments_on_one_and_two_pieces) {
    const call_case cases[] = {
        {[] {
             // One piece can carry pedal code 3 in full, the release followed by the new press.
             sw::note16(60, 4,
                        {.dynamic = 4, .articulation_code = 8, .hairpin = 1, .slur_code = 1, .pedal = 3});
         },
         " c'4\\p\\<->-.(\\sustainOff\\sustainOn"},
        {[] {
             sw::note16(60, 5,
                        {.dynamic = 4, .articulation_code = 2, .hairpin = 1, .slur_code = 1, .pedal = 1});
         },
         " c'4\\p\\<->(\\sustainOn~c'16"},
        {[] { sw::note16(60, 5, {.slur_code = 2, .pedal = 2}); }, " c'4~c'16)\\sustainOff"},
        {[] { sw::note16(60, 5, {.slur_code = 3, .pedal = 3}); }, " c'4~c'16"},  // not written on two pieces
        {[] {
             // 20 splits into 16 + 4, and here pedal code 3 is written, on the whole note. Only
             // the split within a bar, as 5 into 4 + 1 above, drops it.
             sw::note16(60, 20,
                        {.dynamic = 4, .articulation_code = 1, .hairpin = 1, .slur_code = 1, .pedal = 3});
         },
         " c'1\\p\\<-.(\\sustainOff\\sustainOn~ c'4"},
        {[] { sw::note16(60, 48, {.articulation_code = 1, .slur_code = 2, .pedal = 2}); },
         " c'1-.~ c'1~ c'1)\\sustainOff"},
        // A rest carries a hairpin sign and pedal marks, never a dynamic mark, an articulation or a slur.
        {[] {
             sw::note16(0, 4,
                        {.dynamic = 5, .articulation_code = 1, .hairpin = 1, .slur_code = 1, .pedal = 1});
         },
         " r4\\<\\sustainOn"},
        {[] { sw::note16(0, 9, {.dynamic = 5, .hairpin = 2, .pedal = 1}); }, " r2\\>\\sustainOn r16"},
        {[] { sw::note16(0, 9, {.slur_code = 2, .pedal = 2}); }, " r2 r16\\sustainOff"},
        // A spacer rest carries everything a note does.
        {[] { sw::note16(-1, 5, {.dynamic = 3, .slur_code = 1}); }, " s4\\pp( s16"},
        {[] { sw::note16(-1, 6, {.articulation_code = 3}); }, " s4.--"},
    };
    expect_all(cases);
}

// A tie flag has no effect on pitch 0 or -1, and the pieces are parted by a space where a note
// would have a tie.
TEST_F(grid_test, rests_and_spacers_are_never_tied) {
    const call_case cases[] = {
        {[] { sw::note16(-1, 5); }, " s4 s16"},
        {[] { sw::note16(-1, 5, {.tie_flag = true}); }, " s4 s16"},
        {[] { sw::note16(0, 36); }, " r1 r1 r4"},
        {[] { sw::note16(0, 16, {.tie_flag = true}); }, " r1"},
        {[] { sw::note16(-1, 17, {.tie_flag = true}); }, " s1 s16"},
        {[] { sw::note_aux16(-1, 15); }, " s2 s4.."},
        {[] {
             // The first pitch decides for the chord: a leading 0 makes all of it a rest, whatever
             // pitches follow.
             sw::chord16({0, 60, 64}, 20, {.tie_flag = true});
         },
         " r1 r4"},
        {[] {
             // A leading -1 likewise gives spacers, here 13 as 12 + 1.
             sw::chord16({-1, 60}, 13);
         },
         " s2. s16"},
        {[] { sw::note16(60, 9, {.tie_flag = true}); }, " c'2~c'16~"},
    };
    expect_all(cases);
}

// The first note of a run opens the hairpin, slur and pedal and carries the dynamic; the last
// closes them; the articulation is repeated on every note. A run of one note only opens them,
// leaving the closing marks to a later call. Zero or negative run lengths write nothing. Hairpin
// code 3 starts no hairpin but still puts the end sign on the last note.
TEST_F(grid_test, runs_spread_their_marks_from_first_to_last) {
    const call_case cases[] = {
        {[] {
             sw::noten16(3, 67, 2, {.dynamic = 6, .articulation_code = 1, .hairpin = 1, .slur_flag = true});
         },
         " g'8\\mf\\<-.( g'8-. g'8\\!-.)"},
        {[] { sw::noten16(1, 67, 2, {.dynamic = 6, .hairpin = 1, .slur_flag = true, .pedal_flag = true}); },
         " g'8\\mf\\<(\\sustainOn"},
        {[] { sw::noten16(0, 67, 2, {.dynamic = 6}); }, ""},
        {[] { sw::noten16(-4, 67, 2); }, ""},
        {[] { sw::noten16(2, 60, 4, {.hairpin = 3}); }, " c'4 c'4\\!"},
        {[] { sw::noten16(4, 60, 1, {.hairpin = 2, .pedal_flag = true}); },
         " c'16\\>\\sustainOn c'16 c'16 c'16\\!\\sustainOff"},
        {[] { sw::noten16(2, 60, 20, {.dynamic = 2, .articulation_code = 3, .slur_flag = true}); },
         " c'1\\ppp--(~ c'4 c'1--~ c'4)"},
        {[] { sw::noten16(2, 62, 5, {.slur_flag = true, .pedal_flag = true}); },
         " d'4(\\sustainOn~d'16 d'4~d'16)\\sustainOff"},
        {[] {
             // A run of rests keeps the hairpin and pedal at both ends but loses its dynamic,
             // articulation and slur.
             sw::noten16(
                 3, 0, 2,
                 {.dynamic = 5, .articulation_code = 1, .hairpin = 2, .slur_flag = true, .pedal_flag = true});
         },
         " r8\\>\\sustainOn r8 r8\\!\\sustainOff"},
        {[] { sw::noten16(2, -1, 5, {.hairpin = 1}); }, " s4\\< s16 s4\\! s16"},
    };
    expect_all(cases);
}

// The end sign sits on a spacer running beside the note, so the hairpin stops shortly before the
// note does. For 4 sixteenths the spacers are s8. and s16, 3 + 1. When the note splits, only its
// second piece gets the parallel spacers: 11 is c'2 and then c'8. beside s8 s16, 2 + 1. From 2
// sixteenths up, the spacers add up to the piece they accompany.
TEST_F(grid_test, hairpin_ends_beside_the_last_piece) {
    const char* const expected[] = {
        "",
        " \\context Voice << c'16\\> {s32. s128\\!} >>",
        " \\context Voice << c'8\\> {s16. s32\\!} >>",
        " \\context Voice << c'8.\\> {s8 s16\\!} >>",
        " \\context Voice << c'4\\> {s8. s16\\!} >>",
        "  c'4\\>~<< c'16 {s32. s128\\!} >>",
        " \\context Voice << c'4.\\> {s4 s16 s16\\!} >>",
        " \\context Voice << c'4..\\> {s4. s16\\!} >>",
        " \\context Voice << c'2\\> {s4.. s16\\!} >>",
        "  c'2\\>~<< c'16 {s32. s128\\!} >>",
        "  c'2\\>~<< c'8 {s16. s32\\!} >>",
        "  c'2\\>~<< c'8. {s8 s16\\!} >>",
        " \\context Voice << c'2.\\> {s2 s8 s16 s16\\!} >>",
        "  c'2.\\>~<< c'16 {s32. s128\\!} >>",
        " \\context Voice << c'2..\\> {s2. s16 s16\\!} >>",
        "  c'2\\>~<< c'4.. {s4. s16\\!} >>",
        " \\context Voice << c'1\\> {s2... s16\\!} >>",
    };
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(echoed([&] { sw::lastnote16(60, n, {.hairpin = 2}); }), expected[n]) << n;
    }
}

// The end sign is written even when the call opens no hairpin, because it may end one begun
// earlier. On two pieces the dynamic, articulation and opening marks go before the tie, and the
// closing slur and pedal release stand on the second piece, inside the brackets. Rests have a
// space in place of the tie.
TEST_F(grid_test, last_notes_share_their_marks_between_the_pieces) {
    const call_case cases[] = {
        {[] { sw::lastnote16(60, 5); }, "  c'4~<< c'16 {s32. s128\\!} >>"},
        {[] { sw::lastnote16(62, 9, {.dynamic = 7, .articulation_code = 1, .slur_code = 1, .pedal = 1}); },
         "  d'2\\f-.(\\sustainOn~<< d'16 {s32. s128\\!} >>"},
        {[] { sw::lastnote16(62, 9, {.slur_code = 2, .pedal = 2}); },
         "  d'2~<< d'16)\\sustainOff {s32. s128\\!} >>"},
        {[] { sw::lastnote16(62, 8, {.dynamic = 7, .hairpin = 1, .slur_code = 2, .pedal = 3}); },
         " \\context Voice << d'2\\f\\<)\\sustainOff\\sustainOn {s4.. s16\\!} >>"},
        {[] { sw::lastnote16(0, 8, {.dynamic = 7, .hairpin = 2}); },
         " \\context Voice << r2\\> {s4.. s16\\!} >>"},
        {[] { sw::lastnote16(0, 5, {.hairpin = 2}); }, "  r4\\> << r16 {s32. s128\\!} >>"},
        {[] { sw::lastnote16(-1, 15, {.hairpin = 1}); }, "  s2\\< << s4.. {s4. s16\\!} >>"},
        {[] { sw::lastnote16(70, 4, {.sharp_flag = false}); }, " \\context Voice << bes'4 {s8. s16\\!} >>"},
    };
    expect_all(cases);
}

TEST_F(grid_test, chords_of_the_worked_examples) {
    const call_case cases[] = {
        {[] {
             // A 0 after the first pitch ends the chord, so callers may pass a list closed by 0.
             sw::chord16({60, 64, 67, 0}, 6);
         },
         " <c' e' g'>4."},
        {[] {
             sw::chord16({60, 64, 67, 0}, 5);
         },
         " <c' e' g'>4~<c' e' g'>16"},
        {[] {
             sw::chord16({60, 64, 67, 0}, 20);
         },
         " <c' e' g'>1~ <c' e' g'>4"},
        {[] {
             sw::chord16({60, 64, 67}, 40);
         },
         " <c' e' g'>1~ <c' e' g'>1~ <c' e' g'>2"},
        {[] {
             sw::chord16({60, 64}, 4, {.tie_flag = true});
         },
         " <c' e'>4~"},
        {[] {
             // With one pitch left before the 0, the chord is written as a plain note without
             // angle brackets.
             sw::chord16({64, 0}, 5, {.tie_flag = true});
         },
         " e'4~e'16~"},
        {[] { sw::chord16({61}, 4, {.sharp_flags = {0}}); }, " des'4"},
        {[] {
             // The sharp flags match the pitches by position, and 0 chooses the flat spelling: 61
             // and 68 become des' and aes', while 65 has no accidental to choose.
             sw::chord16({61, 65, 68}, 4, {.sharp_flags = {0, 0, 0}});
         },
         " <des' f' aes'>4"},
        {[] {
             // A negative value after the first pitch also ends the list, so 70 is never written.
             // As the first pitch, -3 would be refused.
             sw::chord16({62, 65, -3, 70}, 2);
         },
         " <d' f'>8"},
        {[] {
             // The opening marks stay on the first whole note and the pedal release waits for the
             // final quarter, as for single notes: 36 is 16 + 16 + 4.
             sw::chord16({60, 64}, 36,
                         {.dynamic = 8, .articulation_code = 4, .hairpin = 2, .slur_code = 1, .pedal = 2});
         },
         " <c' e'>1\\ff\\>-_(~ <c' e'>1~ <c' e'>4\\sustainOff"},
        {[] {
             sw::chord_aux16({60, 64}, 13, {.slur_code = 1});
         },
         " <c' e'>2.(~<c' e'>16"},
        {[] {
             sw::chord_aux16({60, 64}, 9, {.pedal = 2});
         },
         " <c' e'>2~<c' e'>16\\sustainOff"},
        {[] {
             sw::chord_aux16({0, 64}, 9, {.hairpin = 1});
         },
         " r2\\< r16"},
        {[] {
             sw::chordn16(2, {60, 64}, 2, {.dynamic = 4, .hairpin = 1});
         },
         " <c' e'>8\\p\\< <c' e'>8\\!"},
        {[] {
             sw::chordn16(3, {60, 64}, 4, {.articulation_code = 1, .slur_flag = true});
         },
         " <c' e'>4-.( <c' e'>4-. <c' e'>4-.)"},
        {[] { sw::chordn16(2, {-1}, 4, {.hairpin = 1}); }, " s4\\< s4\\!"},
        {[] {
             sw::chordn16(0, {60, 64}, 4);
         },
         ""},
        {[] {
             sw::lastchord16({60, 67, 0}, 8, {.hairpin = 2});
         },
         " \\context Voice << <c' g'>2\\> {s4.. s16\\!} >>"},
        {[] {
             sw::lastchord16({60, 67}, 13, {.dynamic = 4, .hairpin = 1, .slur_code = 1});
         },
         "  <c' g'>2.\\p\\<(~<< <c' g'>16 {s32. s128\\!} >>"},
        {[] { sw::lastchord16({60}, 8, {.hairpin = 2}); }, " \\context Voice << c'2\\> {s4.. s16\\!} >>"},
        {[] {
             sw::lastchord16({0, 60}, 8, {.hairpin = 2});
         },
         " \\context Voice << r2\\> {s4.. s16\\!} >>"},
    };
    expect_all(cases);
}

// 256 pitches is the largest chord accepted; one more is refused before anything reaches the
// console.
TEST_F(grid_test, chords_hold_up_to_256_pitches) {
    std::vector<int> pitches(257);
    std::iota(pitches.begin(), pitches.end(), 0);
    // Maps the values into 1 to 127, since a 0 inside the list would end the chord early. The last
    // three of the 256 become 127, 1 and 2, which is the g'''''' cis,,,, d,,,, expected at the
    // end.
    for (int& pitch : pitches) pitch = pitch % 127 + 1;
    EXPECT_THROW(sw::chord16(pitches, 4), sw::error);
    EXPECT_EQ(console(), "");
    pitches.resize(256);
    // 5 sixteenths write the chord twice, so the start of the first piece and the end of the
    // second are both checked.
    const auto text = echoed([&] { sw::chord16(pitches, 5); });
    EXPECT_TRUE(text.starts_with(" <cis,,,, d,,,,")) << text;
    EXPECT_TRUE(text.ends_with(" g'''''' cis,,,, d,,,,>16")) << text;
}

// The markup follows the first piece's own marks and comes before its tie, and later pieces or
// notes of a run do not repeat it.
TEST_F(grid_test, pending_text_goes_to_the_first_piece) {
    const std::string solo = "^\\markup { \"Solo\" }";
    const struct {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[] { sw::note16(60, 9); }, " c'2" + solo + "~c'16"},
        {[] { sw::note16(60, 36, {.tie_flag = true}); }, " c'1" + solo + "~ c'1~ c'4~"},
        {[] { sw::note16(0, 5, {.pedal = 1}); }, " r4\\sustainOn" + solo + " r16"},
        {[] {
             sw::chord16({60, 64}, 13, {.dynamic = 4, .articulation_code = 1});
         },
         " <c' e'>2.\\p-." + solo + "~<c' e'>16"},
        {[] { sw::noten16(2, 60, 4, {.dynamic = 4}); }, " c'4\\p" + solo + " c'4"},
        {[] { sw::lastnote16(60, 8, {.hairpin = 2}); },
         " \\context Voice << c'2\\>" + solo + " {s4.. s16\\!} >>"},
        {[] {
             sw::lastchord16({60, 64}, 5);
         },
         "  <c' e'>4" + solo + "~<< <c' e'>16 {s32. s128\\!} >>"},
    };
    for (const auto& c : cases) {
        // Each call uses up the pending text, so it has to be set again for every case.
        sw::text("Solo");
        EXPECT_EQ(echoed(c.call), c.expected);
        EXPECT_FALSE(std::filesystem::exists("temp_TEXT"));
    }
    // A run of no notes leaves the text pending for the next note.
    sw::text("Solo");
    EXPECT_EQ(echoed([] { sw::chordn16(0, {60, 64}, 4); }), "");
    EXPECT_EQ(echoed([] { sw::note16(62, 4); }), " d'4" + solo);
}

// Every refusal must come before the first write. Lengths are checked even for a run of no notes,
// so noten16(0, 60, 0) throws although noten16(0, 67, 2) is accepted. For bar rests the limit of
// 99 holds for the product too: 34 bars of 3/4 give 102 and are refused, while 33 bars of 3/16
// give 99 and pass in the bar_rests test.
TEST_F(grid_test, calls_that_cannot_be_written_are_refused_before_writing) {
    const std::function<void()> calls[] = {
        [] { sw::note16(60, 0); },
        [] { sw::note16(60, -16); },
        [] { sw::note_aux16(60, 0); },
        [] { sw::note_aux16(60, 17); },
        [] { sw::noten16(2, 60, 0); },
        [] { sw::noten16(0, 60, 0); },
        [] { sw::lastnote16(60, 0); },
        [] { sw::lastnote16(60, 17); },
        [] {
            sw::chord16({60, 64}, 0);
        },
        [] {
            sw::chord_aux16({60, 64}, 17);
        },
        [] {
            sw::chordn16(3, {60, 64}, -1);
        },
        [] {
            sw::lastchord16({60, 64}, 32);
        },
        [] { sw::note16(-2, 4); },
        [] { sw::lastnote16(-2, 4); },
        [] {
            sw::chord16({-2, 60}, 4);
        },
        [] { sw::lastchord16({-5}, 4); },
        [] { sw::chordn16(2, std::span<const int>{}, 4); },
        [] { sw::note16(60, 4, {.dynamic = 13}); },
        [] { sw::note16(0, 4, {.dynamic = -1}); },  // a rest drops its dynamic mark, but -1 is no code
        [] { sw::noten16(3, 60, 4, {.hairpin = 4}); },
        [] {
            sw::chord16({60, 64}, 20, {.articulation_code = -1});
        },
        [] { sw::barrest({.bars = 100}); },
        [] { sw::barrest({.bars = -1}); },
        [] { sw::barrest({.bars = 34, .numerator = 3, .denominator = 4}); },
        [] { sw::barrest({.numerator = 3, .denominator = 100}); },
        [] { sw::barrest({.numerator = 3, .denominator = -4}); },
        [] { sw::barrest({.bars = -2, .numerator = 3, .denominator = 8}); },
        [] { sw::barrest({.numerator = 3, .denominator = 0}); },
    };
    // Pending text is set first to show that a refused call does not consume it.
    sw::text("Solo");
    const auto before = file("Grid.LY");
    for (std::size_t k = 0; k < std::size(calls); ++k) {
        EXPECT_THROW(calls[k](), sw::error) << "call " << k;
        EXPECT_EQ(console(), "") << "call " << k;
        EXPECT_FALSE(std::filesystem::exists("temp_CHORD")) << "call " << k;
    }
    // One comparison after the loop covers all the calls, as any text written by one of them would
    // still be in the file.
    EXPECT_EQ(file("Grid.LY"), before);
    EXPECT_TRUE(std::filesystem::exists("temp_TEXT"));  // still pending
}

// The numerator is multiplied by the bars and the fraction is not reduced: 2 bars of 3/4 are
// R1*6/4. A meter that fills a whole note, such as 2/2, leaves just the bar count. A numerator or
// denominator given alone is ignored, and a spacer drops the fermata.
TEST_F(grid_test, bar_rests) {
    const call_case cases[] = {
        {[] { sw::barrest(); }, " R1"},
        {[] { sw::barrest({.bars = 3}); }, " R1*3"},
        {[] { sw::barrest({.bars = 12}); }, " R1*12"},
        {[] { sw::barrest({.bars = 99}); }, " R1*99"},
        {[] { sw::barrest({.bars = 2, .numerator = 3, .denominator = 4}); }, " R1*6/4"},
        {[] { sw::barrest({.numerator = 3, .denominator = 4}); }, " R1*3/4"},
        {[] { sw::barrest({.bars = 5, .numerator = 3, .denominator = 8}); }, " R1*15/8"},
        {[] { sw::barrest({.bars = 33, .numerator = 3, .denominator = 16}); }, " R1*99/16"},
        {[] { sw::barrest({.numerator = 6, .denominator = 8, .fermata_flag = true}); },
         " R1*6/8\\fermataMarkup"},
        {[] { sw::barrest({.bars = 2, .numerator = 2, .denominator = 2}); }, " R1*2"},
        {[] {
             sw::barrest(
                 {.bars = 2, .numerator = 3, .denominator = 4, .spacer_flag = true, .fermata_flag = true});
         },
         " s1*6/4"},
        {[] { sw::barrest({.spacer_flag = true}); }, " s1"},
        {[] { sw::barrest({.fermata_flag = true}); }, " R1\\fermataMarkup"},
        {[] { sw::barrest({.numerator = 3}); }, " R1"},
        {[] { sw::barrest({.bars = 2, .denominator = 8}); }, " R1*2"},
    };
    expect_all(cases);
}

// SetUp leaves a staff open, so it is ended before the footer closes the score; after that, each
// writer must throw.
TEST_F(grid_test, grid_writers_need_an_open_score) {
    sw::end_of_staff();
    footer_without_engraver();
    EXPECT_THROW(sw::note16(60, 4), sw::error);
    EXPECT_THROW(sw::chord16({60, 64}, 4), sw::error);
    EXPECT_THROW(sw::barrest(), sw::error);
}

}  // namespace
