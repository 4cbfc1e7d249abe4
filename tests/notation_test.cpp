// Spelled pitches and keys, fingering, arpeggios, ottava brackets and tempo marks with words: the exact text,
// and refusals that leave the score as it was.

#include <filesystem>
#include <functional>

#include "library_fixture.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
using testing_support::library_test;

namespace {

// Each test body starts with a score titled Notation open and one staff begun, so note, key and
// tempo calls can follow at once. Accepted calls go through echoed, which yields their text; bad
// ones go to expect_refused, which also compares the score file before and after.
class notation_test : public library_test {
  protected:
    // The base class is set up before the score is opened, and header comes before staff_header.
    // The closing console() discards what those two echoed; expect_refused would otherwise count
    // it against the first refused call.
    void SetUp() override {
        library_test::SetUp();
        sw::header("Notation");
        sw::staff_header();
        console();
    }
    // The file name has to match the title that SetUp passes to header.
    std::string echoed(const std::function<void()>& call) { return echoed_by("Notation.LY", call); }

    // A refused call throws naming its routine and writes nothing anywhere.
    void expect_refused(const std::function<void()>& call, const std::string& message) {
        // Taken before the call because the file already holds the header and staff text: a
        // refusal must leave that unchanged, not leave the file empty.
        const std::string before = file("Notation.LY");
        try {
            call();
            // ADD_FAILURE records the failure without leaving the function, so the checks on
            // console, score and scratch file below still run for a call that was wrongly
            // accepted.
            ADD_FAILURE() << "not refused: " << message;
        } catch (const sw::error& e) {
            // The whole message must match, routine name and numbers included. An exception of
            // another type is not caught here and fails the test by itself.
            EXPECT_EQ(e.what(), message);
        }
        // Output still waiting from an earlier accepted call would fail here, so a test has to
        // drain the console before it comes to a refusal.
        EXPECT_EQ(console(), "");
        EXPECT_EQ(file("Notation.LY"), before) << message;
        // A chord refused partway must not leave its scratch file behind.
        EXPECT_FALSE(std::filesystem::exists("temp_CHORD"));
    }
};

using sw::Spelling;
namespace L = sw::letter;
namespace A = sw::alteration;

// The octave marks belong to the written letter, not to the sounding pitch. Pitch 60 as b sharp
// takes away one semitone, which gives 59, the b without a mark, hence bis; pitch 59 as c flat
// adds one, which gives 60, hence ces'.
TEST_F(notation_test, spelled_notes_take_the_octave_of_their_letter) {
    struct spelled_case {
        int pitch;
        Spelling spelling;
        const char* expected;
    };
    // Alterations count in quarter tones, and the pitch takes their whole semitones, rounded
    // toward the natural note: c a quarter sharp stays at 60, and d three quarters flat lies one
    // below 62, at 61. The natural may pass the MIDI range: 127 as a double flat rests on 129, six
    // octaves above the unmarked one.
    const spelled_case cases[] = {
        {60, {L::b, A::sharp}, " bis4"},
        {59, {L::c, A::flat}, " ces'4"},
        {60, {L::c, A::natural}, " c'4"},
        {62, {L::c, A::double_sharp}, " cisis'4"},
        {60, {L::d, A::double_flat}, " deses'4"},
        {62, {L::e, A::double_flat}, " eeses'4"},
        {55, {L::a, A::double_flat}, " aeses4"},
        {65, {L::e, A::sharp}, " eis'4"},
        {64, {L::f, A::flat}, " fes'4"},
        {61, {L::b, A::double_sharp}, " bisis4"},
        {63, {L::e, A::flat}, " ees'4"},
        {68, {L::a, A::flat}, " aes'4"},
        {60, {L::c, A::quarter_sharp}, " cih'4"},
        {60, {L::c, A::quarter_flat}, " ceh'4"},
        {61, {L::c, A::three_quarter_sharp}, " cisih'4"},
        {61, {L::d, A::three_quarter_flat}, " deseh'4"},
        {66, {L::f, A::sharp}, " fis'4"},
        {2, {L::c, A::double_sharp}, " cisis,,,,4"},
        {127, {L::a, A::double_flat}, " aeses''''''4"},
        {126, {L::f, A::sharp}, " fis''''''4"},
    };
    for (const auto& c : cases) {
        // sharp_flag is false even for the sharp spellings, so a fall back to the flag would show:
        // 66 would come out as ges' instead of fis'.
        EXPECT_EQ(echoed([&] { sw::note(c.pitch, "4", {.sharp_flag = false, .spelling = c.spelling}); }),
                  c.expected)
            << c.pitch;
    }
    // The flags count for nothing beside a spelling; the attachments follow as ever.
    EXPECT_EQ(echoed([] {
                  sw::note(60, "8.",
                           {.dynamic = sw::dynamic::p,
                            .tie_flag = true,
                            .quarter_tone_flag = true,
                            .spelling = Spelling{L::b, A::sharp}});
              }),
              " bis8.\\p~");
}

// A spelling is accepted when the pitch, less its alteration, lands on the given letter. 61 less
// one semitone is 60, a c, so it cannot be bis.
TEST_F(notation_test, a_spelling_that_does_not_sound_as_its_pitch_is_refused) {
    expect_refused(
        [] {
            sw::note(61, "4", {.spelling = Spelling{L::b, A::sharp}});
        },
        "note: pitch 61 is no bis");
    expect_refused(
        [] {
            sw::note(61, "4", {.spelling = Spelling{L::c, A::quarter_sharp}});
        },
        "note: pitch 61 is no cih");
    expect_refused(
        [] {
            sw::note(60, "4", {.spelling = Spelling{7, 0}});
        },
        "note: letter 7 lies outside 0 (c) to 6 (b)");
    expect_refused(
        [] {
            sw::note(60, "4", {.spelling = Spelling{L::c, 5}});
        },
        "note: alteration 5 lies outside -4 (double flat) to 4 (double sharp)");
    expect_refused(
        [] {
            // Pitch 0 would fit c natural by arithmetic, but 0 is the code of a rest and so has no
            // spelling.
            sw::note(0, "4", {.spelling = Spelling{L::c, 0}});
        },
        "note: pitch 0 cannot be spelled (a note is 1 to 127)");
    expect_refused(
        [] {
            sw::note(1, "4", {.spelling = Spelling{L::c, A::flat}});
        },
        "note: pitch 1 is no ces");
    expect_refused(
        [] {
            // The first pitch passes and the second fails, so this also shows that a chord is
            // refused as a whole.
            sw::chord({60, 64}, "4", {.spellings = {{L::c, 0}, {L::f, A::sharp}}});
        },
        "chord: pitch 64 is no fis");
}

// On a single note the finger follows the duration; in a chord it stands inside the brackets,
// beside its own pitch. Placement 0 writes -, 1 writes ^ and 2 writes _.
TEST_F(notation_test, fingering_follows_the_duration_on_its_side) {
    struct finger_case {
        std::function<void()> call;
        const char* expected;
    };
    // Finger 0 means no finger, and then even placement 7 is ignored. The lists of a chord run
    // beside its pitches: a missing entry leaves that pitch without a finger, and a surplus one is
    // dropped.
    const finger_case cases[] = {
        {[] { sw::note(60, "4", {.fingering = 1}); }, " c'4-1"},
        {[] { sw::note(60, "4", {.fingering = 5, .fingering_placement = sw::placement::above}); }, " c'4^5"},
        {[] { sw::note(60, "4", {.fingering = 3, .fingering_placement = sw::placement::below}); }, " c'4_3"},
        {[] { sw::note(60, "4", {.dynamic = 4, .slur_code = 1, .fingering = 2}); }, " c'4-2\\p("},
        {[] { sw::note(60, "4", {.fingering = 0, .fingering_placement = 7}); }, " c'4"},
        {[] {
             sw::chord({60, 64, 67}, "2", {.fingerings = {1, 3, 5}});
         },
         " <c'-1 e'-3 g'-5>2"},
        {[] {
             sw::chord({60, 64, 67}, "2", {.fingerings = {1, 0}, .fingering_placement = 1});
         },
         " <c'^1 e' g'>2"},
        {[] {
             sw::chord({61, 65}, "2", {.sharp_flags = {0}, .fingerings = {2, 4, 5}});
         },
         " <des'-2 f'-4>2"},
        {[] {
             // The 0 ends the pitch list, so one pitch is left; it is written as a note and its
             // finger moves behind the duration.
             sw::chord({64, 0}, "2", {.fingerings = {3}});
         },
         " e'2-3"},
        {[] {
             sw::chord({60, 64}, "4",
                       {.fingerings = {1, 2}, .fingering_placement = 2, .spellings = {{L::b, A::sharp}}});
         },
         " <bis_1 e'_2>4"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed(c.call), c.expected);
}

TEST_F(notation_test, arpeggios_follow_the_chord_duration) {
    const std::pair<int, const char*> cases[] = {
        {sw::arpeggio::none, " <c' e' g'>2"},
        {sw::arpeggio::plain, " <c' e' g'>2\\arpeggio"},
        {sw::arpeggio::up, " <c' e' g'>2-\\tweak arpeggio-direction #UP \\arpeggio"},
        {sw::arpeggio::down, " <c' e' g'>2-\\tweak arpeggio-direction #DOWN \\arpeggio"},
        {sw::arpeggio::bracket, " <c' e' g'>2-\\tweak stencil #ly:arpeggio::brew-chord-bracket \\arpeggio"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(echoed([code] { sw::chord({60, 64, 67}, "2", {.arpeggio = code}); }), expected);
    }
    // The arpeggio comes straight after the duration, ahead of the dynamic and the tie.
    EXPECT_EQ(echoed([] {
                  sw::chord({60, 64}, "4", {.dynamic = 6, .tie_flag = true, .arpeggio = 1});
              }),
              " <c' e'>4\\arpeggio\\mf~");
}

TEST_F(notation_test, fingers_and_arpeggios_that_cannot_be_written_are_refused) {
    expect_refused([] { sw::note(60, "4", {.fingering = 10}); }, "note: finger 10 lies outside 0 to 9");
    expect_refused([] { sw::note(60, "4", {.fingering = -1}); }, "note: finger -1 lies outside 0 to 9");
    // The placement is checked here because the finger is not 0.
    expect_refused([] { sw::note(60, "4", {.fingering = 1, .fingering_placement = 3}); },
                   "note: fingering placement 3 lies outside 0 to 2");
    expect_refused([] { sw::note(0, "4", {.fingering = 1}); }, "note: a rest or spacer takes no finger");
    expect_refused(
        [] {
            sw::chord({60, 64}, "4", {.fingerings = {1, 12}});
        },
        "chord: finger 12 lies outside 0 to 9");
    expect_refused(
        [] {
            sw::chord({60, 64}, "4", {.arpeggio = 5});
        },
        "chord: arpeggio 5 lies outside 0 to 4");
    // A single pitch is written as a plain note, which has nothing to roll.
    expect_refused([] { sw::chord({60}, "4", {.arpeggio = 1}); },
                   "chord: an arpeggio needs a chord of two pitches or more");
}

// The signature follows from the circle of fifths: the count of the letter, plus 7 for a sharp or
// minus 7 for a flat, minus 3 in minor. For g sharp major that is 1 + 7 = 8 sharps, one too many;
// for a flat minor 3 - 7 - 3 = -7, which still fits.
TEST_F(notation_test, spelled_keys_up_to_seven_sharps_or_flats) {
    struct key_case {
        Spelling tonic;
        int mode;
        const char* expected;
    };
    // Mode codes 0 and 2 both write \minor.
    const key_case cases[] = {
        {{L::f, A::sharp}, sw::mode::minor, "  \\key fis \\minor\n"},
        {{L::c, A::flat}, sw::mode::major, "  \\key ces \\major\n"},
        {{L::c, A::sharp}, sw::mode::major, "  \\key cis \\major\n"},
        {{L::a, A::flat}, 0, "  \\key aes \\minor\n"},
        {{L::a, A::sharp}, 2, "  \\key ais \\minor\n"},
        {{L::e, A::flat}, sw::mode::major, "  \\key ees \\major\n"},
        {{L::d, A::sharp}, sw::mode::minor, "  \\key dis \\minor\n"},
        {{L::g, A::flat}, sw::mode::major, "  \\key ges \\major\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed([&] { sw::spelled_key(c.tonic, c.mode); }), c.expected);

    expect_refused(
        [] {
            sw::spelled_key({L::g, A::sharp});
        },
        "spelled_key: the key of gis major needs 8 sharps; a key holds at most 7");
    expect_refused(
        [] {
            sw::spelled_key({L::f, A::flat});
        },
        "spelled_key: the key of fes major needs 8 flats; a key holds at most 7");
    expect_refused(
        [] {
            sw::spelled_key({L::d, A::flat}, sw::mode::minor);
        },
        "spelled_key: the key of des minor needs 8 flats; a key holds at most 7");
    expect_refused(
        [] {
            sw::spelled_key({L::c, A::double_sharp});
        },
        "spelled_key: the key of cisis major needs 14 sharps; a key holds at most 7");
    expect_refused(
        [] {
            sw::spelled_key({L::c, A::quarter_sharp});
        },
        "spelled_key: a key on a quarter tone (alteration 1) has no signature");
    expect_refused([] { sw::spelled_key({-1, 0}); }, "spelled_key: letter -1 lies outside 0 (c) to 6 (b)");
}

TEST_F(notation_test, ottava_brackets_sit_among_the_notes) {
    // The brackets are tested with a note already on the line; its echo is drained so that it does
    // not mix with theirs.
    sw::note(84, "4");
    console();
    const std::pair<int, const char*> cases[] = {
        {sw::ottavas::alta, " \\ottava #1"},         {sw::ottavas::bassa, " \\ottava #-1"},
        {sw::ottavas::quindicesima, " \\ottava #2"}, {sw::ottavas::quindicesima_bassa, " \\ottava #-2"},
        {sw::ottavas::end, " \\ottava #0"},
    };
    for (const auto& [octaves, expected] : cases)
        EXPECT_EQ(echoed([o = octaves] { sw::ottava(o); }), expected);
    expect_refused([] { sw::ottava(3); }, "ottava: 3 octaves lie outside -2 to 2");
    expect_refused([] { sw::ottava(-3); }, "ottava: -3 octaves lie outside -2 to 2");
}

// Trailing blanks of the words are cut and quotes are escaped. A change is set as italic normal
// text, and hiding the metronome value takes a \once \set line ahead of the mark, with the value
// still written.
TEST_F(notation_test, tempo_marks_with_words) {
    struct tempo_case {
        const char* words;
        sw::TempoTextOptions options;
        const char* expected;
    };
    const tempo_case cases[] = {
        {"Poco moto", {}, "  \\tempo \"Poco moto\"\n"},
        {"Allegro", {.duration = "4", .bpm = 120}, "  \\tempo \"Allegro\" 4 = 120\n"},
        {"Adagio  ", {.duration = "8.", .bpm = 60, .bpm_upper = 66}, "  \\tempo \"Adagio\" 8. = 60-66\n"},
        {"Lento",
         {.duration = "2", .bpm = 8, .hide_metronome = true},
         "  \\once \\set Score.tempoHideNote = ##t\n  \\tempo \"Lento\" 2 = 8\n"},
        {"rit.", {.change = true}, "  \\tempo \\markup { \\normal-text \\italic \"rit.\" }\n"},
        {"a \"tempo\"",
         {.duration = "4", .bpm = 72, .change = true},
         "  \\tempo \\markup { \\normal-text \\italic \"a \\\"tempo\\\"\" } 4 = 72\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(echoed([&] { sw::tempo_text(c.words, c.options); }), c.expected);
    // The mark of the tempo routine still counts as the first of the staff: no double bar line comes first.
    EXPECT_EQ(echoed([] { sw::tempo("4", 90); }), "  \\tempo 4 =  90\n");
}

// Duration and bpm must come together, and bpm_upper and hide_metronome make sense only beside
// them. A bpm runs from 1 to 999, and the upper end of a range must be greater than the lower.
TEST_F(notation_test, tempo_marks_with_words_that_cannot_be_written_are_refused) {
    expect_refused([] { sw::tempo_text("  "); }, "tempo_text: the text is blank");
    expect_refused([] { sw::tempo_text("Allegro", {.bpm = 120}); },
                   "tempo_text: a metronome value needs the duration of its beat");
    expect_refused([] { sw::tempo_text("Allegro", {.duration = "4"}); },
                   "tempo_text: a metronome value needs bpm");
    expect_refused([] { sw::tempo_text("Allegro", {.duration = "4", .bpm = -5}); },
                   "tempo_text: bpm -5 is below 1");
    expect_refused([] { sw::tempo_text("Allegro", {.duration = "4", .bpm = 1000}); },
                   "tempo_text: bpm 1000 does not fit its 3 columns");
    expect_refused([] { sw::tempo_text("Allegro", {.duration = "3", .bpm = 100}); },
                   "tempo_text: the duration \"3\" is not a note value 1, 2, 4 ... 256, \\breve or \\longa "
                   "with dots");
    expect_refused([] { sw::tempo_text("Allegro", {.duration = "4", .bpm = 100, .bpm_upper = 90}); },
                   "tempo_text: bpm_upper 90 is not above bpm 100");
    expect_refused([] { sw::tempo_text("Allegro", {.bpm_upper = 90}); },
                   "tempo_text: bpm_upper needs bpm and duration");
    expect_refused([] { sw::tempo_text("Allegro", {.hide_metronome = true}); },
                   "tempo_text: hide_metronome needs a metronome value to hide");
}

}  // namespace
