// The score seen and heard: SVG and PNG pages and the MIDI file rendered to audio, through the real LilyPond
// and the real FluidSynth. What matters is what lies beside the score afterwards: the pages under LilyPond's
// names, valid and showing music, none of an earlier engraving left among them; an audio file as long as
// the music and not silent; and, where something fails, the PDF and MIDI file kept and an error naming the
// option.

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audio_render.hpp"
#include "library_fixture.hpp"
#include "midi_reader.hpp"
#include "stavewright/stavewright.hpp"

namespace sw = stavewright;
namespace fs = std::filesystem;
using testing_support::files_starting_with;
using testing_support::library_test;
using testing_support::read_file;
using testing_support::scoped_environment;
using testing_support::write_file;

namespace {

using media_engraving = library_test;

#define REQUIRE_SOUNDFONT()                                                                        \
    do {                                                                                           \
        REQUIRE_TOOL("lilypond");                                                                  \
        if (!sw::audio_render::available() || !fs::exists(sw::audio_render::standard_soundfont)) { \
            if (::testing_support::under_ci()) FAIL() << "FluidSynth or its SoundFont is missing"; \
            GTEST_SKIP() << "FluidSynth or its SoundFont is missing";                              \
        }                                                                                          \
    } while (false)

/// A score of `pages` pages: one system a page, one bar a system.
void write_pages(const std::string& title, int pages) {
    sw::header(title, {.echo = false});
    sw::paper({.max_systems = 1});
    sw::staff_header();
    for (int page = 0; page < pages; ++page) {
        for (const int pitch : {60, 64, 67, 72}) sw::note(pitch + page % 5, "4");
        if (page + 1 < pages) sw::line_break();
    }
    sw::end_of_staff();
}

/// The footer options of these tests: nothing opened, nothing cleared, no wait.
sw::FooterOptions quiet_footer(sw::FooterOptions options) {
    options.open_pdf = false;
    options.clear_screen = false;
    options.wait_for_enter = false;
    options.quiet = true;
    return options;
}

std::vector<std::string> names_in(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.push_back(fs::path(path).filename().string());
    return names;
}

/// The page names LilyPond gives `pages` pages of `base`.
std::vector<std::string> page_names(const std::string& base, int pages, const std::string& extension) {
    if (pages == 1) return {base + extension};
    std::vector<std::string> names;
    const std::string marker = extension == ".png" ? "-page" : "-";
    for (int page = 1; page <= pages; ++page)
        names.push_back(base + marker + std::to_string(page) + extension);
    return names;
}

/// The pages of `base` with `extension` that lie in the working directory, sorted by page.
std::vector<std::string> on_disk(const std::string& base, const std::string& extension) {
    const std::regex page(base + (extension == ".png" ? "(-page[1-9][0-9]*)?" : "(-[1-9][0-9]*)?") + "\\" +
                          extension);
    std::vector<std::string> found;
    for (const auto& name : files_starting_with(fs::current_path(), base)) {
        if (std::regex_match(name, page)) found.push_back(name);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return found;
}

// ----- Page images

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

/// A PNG image as grey levels, decoded from 8-bit grey, RGB or RGBA as Ghostscript writes them.
struct grey_image {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<unsigned char> grey;
};

std::optional<grey_image> read_png(const std::string& path) {
    const std::string data = read_file(path);
    if (data.size() < 33 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    grey_image image;
    std::size_t channels = 0;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= data.size();) {
        const std::uint32_t length = big_endian(data, at);
        const std::string type = data.substr(at + 4, 4);
        if (at + 12 + length > data.size()) return std::nullopt;
        if (type == "IHDR") {
            image.width = big_endian(data, at + 8);
            image.height = big_endian(data, at + 12);
            const int depth = static_cast<unsigned char>(data[at + 16]);
            const int colour = static_cast<unsigned char>(data[at + 17]);
            if (depth != 8 || data[at + 20] != 0) return std::nullopt;  // 8 bits, not interlaced
            channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (channels == 0) return std::nullopt;
        } else if (type == "IDAT") {
            compressed += data.substr(at + 8, length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    const std::size_t row = image.width * channels;
    std::vector<unsigned char> raw((row + 1) * image.height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (row == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != raw.size())
        return std::nullopt;
    // Undo the row filters (none, sub, up, average, Paeth).
    std::vector<unsigned char> pixels(row * image.height);
    for (std::size_t y = 0; y < image.height; ++y) {
        const unsigned char filter = raw[y * (row + 1)];
        const unsigned char* in = &raw[y * (row + 1) + 1];
        unsigned char* out = &pixels[y * row];
        const unsigned char* up = y > 0 ? &pixels[(y - 1) * row] : nullptr;
        for (std::size_t x = 0; x < row; ++x) {
            const int a = x >= channels ? out[x - channels] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x >= channels ? up[x - channels] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    return std::nullopt;
            }
            out[x] = static_cast<unsigned char>(in[x] + predicted);
        }
    }
    image.grey.resize(image.width * image.height);
    for (std::size_t k = 0; k < image.grey.size(); ++k)
        image.grey[k] = pixels[k * channels + (channels >= 3 ? 1 : 0)];
    return image;
}

/// The share of dark pixels in the rows from `top` to `bottom` (fractions of the height).
double dark_share(const grey_image& image, double top, double bottom) {
    const auto first = static_cast<std::size_t>(top * static_cast<double>(image.height));
    const auto last = static_cast<std::size_t>(bottom * static_cast<double>(image.height));
    std::size_t dark = 0;
    for (std::size_t y = first; y < last; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) dark += image.grey[y * image.width + x] < 128;
    }
    return static_cast<double>(dark) / static_cast<double>((last - first) * image.width);
}

/// A PNG page at `dpi`: an A4 page (LilyPond's default paper) with music in its upper part (one system a page
/// lies near its top) and nothing dark at the bottom.
void expect_png_page(const std::string& path, int dpi) {
    const auto image = read_png(path);
    ASSERT_TRUE(image) << path << " is no PNG image this test reads";
    EXPECT_NEAR(static_cast<double>(image->width), 210.0 / 25.4 * dpi, 2.0) << path;
    EXPECT_NEAR(static_cast<double>(image->height), 297.0 / 25.4 * dpi, 2.0) << path;
    EXPECT_GT(dark_share(*image, 0.0, 0.25), 0.002) << path << " shows no staff";
    EXPECT_LT(dark_share(*image, 0.0, 0.25), 0.5) << path << " is dark all over";
    EXPECT_EQ(dark_share(*image, 0.6, 1.0), 0.0) << path;
}

/// An SVG page as LilyPond's backend writes it: one svg element, whole, with drawn staff lines and glyphs,
/// and no trace of the library's internal files.
void expect_svg_page(const std::string& path) {
    const std::string text = read_file(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 0) << path;
    const auto start = text.find("<svg ");
    ASSERT_NE(start, std::string::npos) << path;
    EXPECT_EQ(text.find("<svg ", start + 1), std::string::npos) << path;
    EXPECT_NE(text.find("width=\"210.00mm\" height=\"297.00mm\""), std::string::npos) << path;
    const auto end = text.rfind("</svg>");
    ASSERT_NE(end, std::string::npos) << path << " ends before its last element";
    EXPECT_EQ(text.find_first_not_of(" \n", end + 6), std::string::npos) << path;
    EXPECT_GE(std::count(text.begin() + static_cast<long>(start), text.end(), '<'), 20) << path;
    EXPECT_NE(text.find("<path"), std::string::npos) << path << " draws nothing";
    EXPECT_EQ(text.find("temp_"), std::string::npos) << path;
}

TEST_F(media_engraving, pages_come_under_lilypond_names_beside_the_pdf_or_instead_of_it) {
    REQUIRE_TOOL("lilypond");
    struct page_case {
        const char* title;
        int pages;
        bool svg;
        std::optional<int> png;
        bool pdf_file;
    };
    const page_case cases[] = {
        {"One Page Svg", 1, true, {}, true},  {"Pages Of Both", 3, true, 60, true},
        {"Png Instead", 2, false, 40, false}, {"Svg Instead", 2, true, {}, false},
        {"Both Instead", 1, true, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string base = sw::spaces_into_underlines(c.title);
        write_pages(c.title, c.pages);
        const auto made =
            sw::footer(quiet_footer({.pdf_file = c.pdf_file, .svg_pages = c.svg, .png_resolution = c.png}));
        const std::string log = read_file(base + ".log");
        const auto svg = c.svg ? page_names(base, c.pages, ".svg") : std::vector<std::string>{};
        const auto png = c.png ? page_names(base, c.pages, ".png") : std::vector<std::string>{};
        EXPECT_EQ(names_in(made.svg_pages), svg);
        EXPECT_EQ(on_disk(base, ".svg"), svg);
        EXPECT_EQ(names_in(made.png_pages), png);
        EXPECT_EQ(on_disk(base, ".png"), png);
        for (const auto& page : made.svg_pages) expect_svg_page(page);
        for (const auto& page : made.png_pages) expect_png_page(page, *c.png);
        EXPECT_EQ(fs::exists(base + ".pdf"), c.pdf_file);
        EXPECT_EQ(made.pdf.has_value(), c.pdf_file);
        EXPECT_TRUE(fs::exists(base + ".midi"));
        // The second pass and the library's names stay out of what the user reads.
        EXPECT_EQ(log.find("temp_"), std::string::npos) << log;
        EXPECT_EQ(log.find("warning"), std::string::npos) << log;
        EXPECT_TRUE(made.warnings.empty());
        EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
    }
}

TEST_F(media_engraving, new_pages_replace_every_page_of_the_earlier_engraving) {
    REQUIRE_TOOL("lilypond");
    // Files that only look like pages of the score, or belong to another, stay.
    const std::vector<std::string> others{"Longer-1.svg", "Long-a.svg", "Long-01.svg", "Long-page.png",
                                          "Long.svg.old"};
    for (const auto& name : others) write_file(name, "not a page\n");
    for (const int pages : {3, 2, 1, 2}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        write_pages("Long", pages);
        const auto made = sw::footer(quiet_footer({.svg_pages = true, .png_resolution = 30}));
        EXPECT_EQ(on_disk("Long", ".svg"), page_names("Long", pages, ".svg"));
        EXPECT_EQ(on_disk("Long", ".png"), page_names("Long", pages, ".png"));
        EXPECT_EQ(made.svg_pages.size(), static_cast<std::size_t>(pages));
    }
    for (const auto& name : others) EXPECT_EQ(read_file(name), "not a page\n") << name;

    // A failed engraving leaves the pages of the last good one as they were, and adds none.
    const std::string first_page = read_file("Long-1.svg");
    write_pages("Long", 4);
    sw::score_file() << "\\score { { c'4 \\undefinedCommand } }\n";
    EXPECT_THROW(sw::footer(quiet_footer({.svg_pages = true, .png_resolution = 30})), sw::error);
    EXPECT_EQ(on_disk("Long", ".svg"), page_names("Long", 2, ".svg"));
    EXPECT_EQ(on_disk("Long", ".png"), page_names("Long", 2, ".png"));
    EXPECT_EQ(read_file("Long-1.svg"), first_page);
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
}

TEST_F(media_engraving, a_plain_engraving_runs_one_pass_and_makes_no_pages) {
    REQUIRE_TOOL("lilypond");
    write_pages("Plain", 2);
    const auto made = sw::footer(quiet_footer({}));
    const std::string log = read_file("Plain.log");
    EXPECT_EQ(log.find("\nProcessing `"), log.rfind("\nProcessing `")) << log;
    EXPECT_EQ(log.find("PNG"), std::string::npos) << log;
    EXPECT_TRUE(made.svg_pages.empty());
    EXPECT_TRUE(made.png_pages.empty());
    EXPECT_FALSE(made.audio);
    EXPECT_TRUE(on_disk("Plain", ".svg").empty());
    EXPECT_TRUE(on_disk("Plain", ".png").empty());
}

TEST_F(media_engraving, failing_png_pages_keep_the_pdf_and_midi_and_name_the_option) {
    REQUIRE_TOOL("lilypond");
    // A LilyPond whose Ghostscript fails on the PNG pages: the real one, with the pages taken away and a
    // failure reported.
    std::string real;
    {
        std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
        for (std::string dir; real.empty() && std::getline(dirs, dir, ':');) {
            if (!dir.empty() && ::access((fs::path(dir) / "lilypond").c_str(), X_OK) == 0)
                real = (fs::path(dir) / "lilypond").string();
        }
    }
    fs::create_directories("bin");
    write_file("bin/lilypond", "#!/bin/sh\n'" + real +
                                   "' \"$@\" || exit $?\n[ \"$1\" = --version ] && exit 0\n"
                                   "out=${1#--output=}\nrm -f \"$out\".png \"$out\"-page*.png\n"
                                   "echo 'GPL Ghostscript: Unrecoverable error, exit code 1' >&2\n"
                                   "echo 'fatal error: failed to convert to PNG' >&2\nexit 1\n");
    fs::permissions("bin/lilypond", fs::perms::owner_all);
    const std::string path = fs::absolute("bin").string() + ":" + std::getenv("PATH");
    const scoped_environment on_path("PATH", path.c_str());
    write_file("Failing.png", "the page of an earlier engraving\n");

    write_pages("Failing", 1);
    std::string complaint;
    try {
        sw::footer(quiet_footer({.png_resolution = 50}));
    } catch (const sw::error& e) {
        complaint = e.what();
    }
    EXPECT_TRUE(complaint.starts_with("footer: png_resolution: ")) << complaint;
    EXPECT_NE(complaint.find("failed to convert to PNG"), std::string::npos) << complaint;
    EXPECT_TRUE(fs::exists("Failing.pdf"));
    EXPECT_TRUE(fs::exists("Failing.midi"));
    EXPECT_EQ(read_file("Failing.png"), "the page of an earlier engraving\n");
    EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
}

TEST_F(media_engraving, media_options_that_cannot_be_met_are_refused_before_anything_is_written) {
    struct refusal {
        sw::FooterOptions options;
        const char* says;
    };
    const refusal cases[] = {
        {{.png_resolution = 5}, "footer: png_resolution 5 is outside 10 to 2400 dots per inch"},
        {{.png_resolution = 2401}, "footer: png_resolution 2401 is outside 10 to 2400 dots per inch"},
        {{.audio = 4}, "footer: audio 4 is no audio_format code"},
        {{.pdf = false, .svg_pages = true}, "footer: svg_pages and png_resolution need pdf"},
        {{.pdf_file = false}, "footer: pdf_file false needs svg_pages or png_resolution"},
        {{.midi = false, .audio = sw::audio_format::wav}, "footer: audio needs midi"},
        {{.engrave = false, .svg_pages = true}, "need engrave, which is off"},
        {{.soundfont = "x.sf2"}, "footer: soundfont is given but audio is off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        write_pages("Refused", 1);
        const std::string before = file("Refused.LY");
        std::string complaint;
        try {
            sw::footer(quiet_footer(c.options));
        } catch (const sw::error& e) {
            complaint = e.what();
        }
        EXPECT_NE(complaint.find(c.says), std::string::npos) << complaint;
        // The score is still open and unchanged: the caller can call footer again with other options.
        EXPECT_EQ(file("Refused.LY"), before);
        EXPECT_NO_THROW(sw::score_file());
        sw::abandon_score();
    }
}

// ----- Audio

std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t count = 4) {
    std::uint32_t value = 0;
    for (std::size_t k = count; k-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

/// The seconds the music of a MIDI file lasts: from its start to the end of its last note.
double music_seconds(const std::string& midi) {
    const auto file = testing_support::read_midi(midi);
    long long end = 0;
    for (const auto& note : file.notes) end = std::max(end, note.end);
    const double quarters_per_minute = file.tempos.empty() ? 120.0 : file.tempos.front().quarters_per_minute;
    return static_cast<double>(end) / file.ticks_per_quarter * 60.0 / quarters_per_minute;
}

struct audio_facts {
    double seconds = 0;
    int peak = 0;  ///< the loudest 16-bit sample (WAV only)
};

/// What an audio file's headers say, or nothing where they are no valid file of the kind.
std::optional<audio_facts> read_audio(const std::string& path, int kind) {
    const std::string data = read_file(path);
    audio_facts facts;
    if (kind == sw::audio_format::wav) {
        if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
            return std::nullopt;
        if (little_endian(data, 4) + 8 != data.size()) return std::nullopt;
        std::uint32_t rate = 0, channels = 0, bits = 0;
        for (std::size_t at = 12; at + 8 <= data.size();) {
            const std::string id = data.substr(at, 4);
            const std::uint32_t size = little_endian(data, at + 4);
            if (id == "fmt ") {
                if (little_endian(data, at + 8, 2) != 1) return std::nullopt;  // PCM
                channels = little_endian(data, at + 10, 2);
                rate = little_endian(data, at + 12);
                bits = little_endian(data, at + 22, 2);
            } else if (id == "data") {
                if (rate != 44100 || channels != 2 || bits != 16 || at + 8 + size > data.size())
                    return std::nullopt;
                facts.seconds = static_cast<double>(size) / (4.0 * rate);
                for (std::size_t s = at + 8; s + 1 < at + 8 + size; s += 2) {
                    const auto sample = static_cast<std::int16_t>(little_endian(data, s, 2));
                    facts.peak = std::max(facts.peak, std::abs(static_cast<int>(sample)));
                }
                return facts;
            }
            at += 8 + size + (size & 1);
        }
        return std::nullopt;
    }
    if (kind == sw::audio_format::flac) {
        // "fLaC", then the STREAMINFO block: sample rate (20 bits) and total samples (36 bits).
        if (data.size() < 42 || data.compare(0, 4, "fLaC") != 0 || (data[4] & 0x7f) != 0) return std::nullopt;
        const auto byte = [&](std::size_t at) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(data[at]));
        };
        const std::uint64_t rate = (byte(18) << 12) | (byte(19) << 4) | (byte(20) >> 4);
        const std::uint64_t samples =
            ((byte(21) & 0x0f) << 32) | (byte(22) << 24) | (byte(23) << 16) | (byte(24) << 8) | byte(25);
        if (rate != 44100) return std::nullopt;
        facts.seconds = static_cast<double>(samples) / static_cast<double>(rate);
        return facts;
    }
    // Ogg Vorbis: the last page's granule position counts the samples.
    if (data.compare(0, 4, "OggS") != 0 || data.find("\x01vorbis") == std::string::npos) return std::nullopt;
    const auto last = data.rfind("OggS");
    if (last + 14 > data.size()) return std::nullopt;
    std::uint64_t granule = 0;
    for (std::size_t k = 8; k-- > 0;)
        granule = (granule << 8) | static_cast<unsigned char>(data[last + 6 + k]);
    facts.seconds = static_cast<double>(granule) / 44100.0;
    return facts;
}

/// Two bars of a melody at 4 = 120, eight seconds of music with the rests.
void write_melody(const std::string& title, sw::StaffOptions staff = {}) {
    sw::header(title, {.echo = false});
    sw::staff_header(staff);
    sw::tempo("4", 120);
    for (const int pitch : {60, 62, 64, 65, 67, 65, 64, 62}) sw::note(pitch, "4");
    sw::note(60, "1");
    sw::note(0, "2");
    sw::note(72, "2");
    sw::end_of_staff();
}

TEST_F(media_engraving, the_midi_file_renders_to_audio_as_long_as_the_music) {
    REQUIRE_SOUNDFONT();
    struct audio_case {
        int kind;
        const char* name;
    };
    for (const auto& c :
         {audio_case{sw::audio_format::wav, "Melody.wav"}, audio_case{sw::audio_format::flac, "Melody.flac"},
          audio_case{sw::audio_format::ogg, "Melody.ogg"}}) {
        SCOPED_TRACE(c.name);
        write_melody("Melody");
        const auto made = sw::footer(quiet_footer({.audio = c.kind}));
        ASSERT_EQ(made.audio, std::optional<std::string>(c.name));
        const auto facts = read_audio(c.name, c.kind);
        ASSERT_TRUE(facts) << c.name << " is no valid file of its kind";
        const double music = music_seconds("Melody.midi");
        EXPECT_NEAR(music, 8.0, 0.01);
        // The music, and the last note ringing out for at most two seconds more after FluidSynth's player
        // has ended (it ends a moment after the last note).
        EXPECT_GE(facts->seconds, music - 0.05);
        EXPECT_LE(facts->seconds, music + 3.0);
        if (c.kind == sw::audio_format::wav) {
            EXPECT_GT(facts->peak, 1000) << "silent";
        }
        EXPECT_TRUE(fs::exists("Melody.pdf"));
        EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
    }
}

TEST_F(media_engraving, a_second_render_reuses_the_soundfont_and_gives_the_same_bytes) {
    REQUIRE_SOUNDFONT();
    // FluidSynth keeps quiet in a process of its own: nothing of it reaches either console channel.
    testing::internal::CaptureStderr();
    write_melody("Twice");
    sw::footer(quiet_footer({.audio = sw::audio_format::wav}));
    const int loads = sw::audio_render::soundfont_loads();
    const std::string first = read_file("Twice.wav");
    write_melody("Twice");
    sw::footer(quiet_footer({.audio = sw::audio_format::wav}));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sw::audio_render::soundfont_loads(), loads) << "the SoundFont was loaded again";
    EXPECT_TRUE(read_file("Twice.wav") == first) << "the second render differs";
    EXPECT_EQ(console().find("luidsynth"), std::string::npos);
    EXPECT_EQ(messages.find("luidsynth"), std::string::npos) << messages;

    // The instrument of the staff reaches the synthesizer: the same notes on an organ sound otherwise.
    write_melody("Twice", {.midi_instrument = "church organ"});
    sw::footer(quiet_footer({.audio = sw::audio_format::wav}));
    EXPECT_TRUE(read_file("Twice.wav") != first) << "the organ sounds as the piano";
}

/// A MIDI file of one track: a note of `pitch` on `channel`, after a program change to `program`.
void write_midi(const std::string& path, int channel, int program, int pitch) {
    const auto c = static_cast<char>(channel);
    const std::string events =
        std::string{0, static_cast<char>(0xC0 | c), static_cast<char>(program)} +
        std::string{0, static_cast<char>(0x90 | c), static_cast<char>(pitch), 100} +
        std::string{static_cast<char>(0x83), 0x60, static_cast<char>(0x80 | c), static_cast<char>(pitch), 0} +
        std::string{0, static_cast<char>(0xFF), 0x2F, 0};
    const std::string length{0, 0, 0, static_cast<char>(events.size())};
    write_file(path, std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk" + length + events);
}

TEST_F(media_engraving, program_changes_and_the_drum_channel_choose_the_sound) {
    REQUIRE_SOUNDFONT();
    // The same key on a piano, on a flute, and on the drum channel (a bass drum there, whatever the program).
    write_midi("piano.midi", 0, 0, 36);
    write_midi("flute.midi", 0, 73, 36);
    write_midi("drum.midi", 9, 0, 36);
    write_midi("drum_flute.midi", 9, 73, 36);
    std::map<std::string, std::string> rendered;
    for (const char* name : {"piano", "flute", "drum", "drum_flute"}) {
        const std::string wav = std::string(name) + ".wav";
        const auto problem =
            sw::audio_render::render(std::string(name) + ".midi", wav, sw::audio_render::format::wav,
                                     sw::audio_render::standard_soundfont);
        ASSERT_FALSE(problem) << *problem;
        const auto facts = read_audio(wav, sw::audio_format::wav);
        ASSERT_TRUE(facts);
        EXPECT_GT(facts->peak, 300) << name << " is silent";
        rendered[name] = read_file(wav);
    }
    // (Compared as bytes; a failure shows no audio.)
    EXPECT_TRUE(rendered["piano"] != rendered["flute"]) << "the program change was lost";
    EXPECT_TRUE(rendered["piano"] != rendered["drum"]) << "channel 10 played no drum";
    EXPECT_TRUE(rendered["flute"] != rendered["drum"]) << "channel 10 played no drum";
    // On the drum channel a program change chooses a drum kit, never the flute of another channel.
    EXPECT_TRUE(rendered["flute"] != rendered["drum_flute"]) << "channel 10 played a flute";
}

TEST_F(media_engraving, a_failed_render_names_the_option_and_keeps_what_was_engraved) {
    REQUIRE_SOUNDFONT();
    write_file("Broken.wav", "an earlier render\n");
    write_file("not_a_soundfont.sf2", "RIFF but nothing more\n");
    struct failing {
        std::optional<std::string> soundfont;
        const char* says;
    };
    for (const auto& c :
         {failing{"missing.sf2", "footer: audio (soundfont): the SoundFont missing.sf2 is missing"},
          failing{"not_a_soundfont.sf2",
                  "footer: audio (soundfont): FluidSynth cannot load the "
                  "SoundFont not_a_soundfont.sf2"}}) {
        SCOPED_TRACE(c.says);
        write_melody("Broken");
        std::string complaint;
        try {
            sw::footer(quiet_footer({.audio = sw::audio_format::wav, .soundfont = c.soundfont}));
        } catch (const sw::error& e) {
            complaint = e.what();
        }
        EXPECT_TRUE(complaint.starts_with(c.says)) << complaint;
        EXPECT_NE(complaint.find("Broken.LY was engraved, its MIDI file is Broken.midi"), std::string::npos)
            << complaint;
        EXPECT_TRUE(fs::exists("Broken.pdf"));
        EXPECT_TRUE(fs::exists("Broken.midi"));
        EXPECT_EQ(read_file("Broken.wav"), "an earlier render\n");
        EXPECT_TRUE(files_starting_with(directory(), "temp_").empty());
        // The next score renders with the standard SoundFont as if nothing had failed.
        write_melody("Broken");
        EXPECT_TRUE(sw::footer(quiet_footer({.audio = sw::audio_format::wav})).audio);
        write_file("Broken.wav", "an earlier render\n");
    }
}

// A malformed SoundFont makes libinstpatch, through which FluidSynth reads it, complain through GLib beside
// FluidSynth's own error: nothing of either reaches standard error; the problem tells it, with the
// complaint among FluidSynth's messages.
TEST_F(media_engraving, a_malformed_soundfont_puts_nothing_on_standard_error) {
    REQUIRE_SOUNDFONT();
    write_file("not_a_soundfont.sf2", "RIFF but nothing more\n");
    write_midi("piano.midi", 0, 0, 36);
    const testing_support::captured_stderr errors(directory().parent_path() /
                                                  (directory().filename().string() + ".err"));
    const auto problem = sw::audio_render::render("piano.midi", "piano.wav", sw::audio_render::format::wav,
                                                  "not_a_soundfont.sf2");
    EXPECT_EQ(errors.text(), "");
    ASSERT_TRUE(problem);
    EXPECT_TRUE(
        problem->starts_with("FluidSynth cannot load the SoundFont not_a_soundfont.sf2 (FluidSynth: "))
        << *problem;
    EXPECT_NE(problem->find("assertion"), std::string::npos) << *problem;
}

}  // namespace
