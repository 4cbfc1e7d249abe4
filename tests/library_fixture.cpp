/*
 * Ties each test to the library's global state: console text goes into one string, the working
 * directory is fresh, and an open score is dropped at the end. The footer helpers swap std::cin's
 * buffer for a single newline, run footer and put the old buffer back before returning. The
 * comparing helpers measure what a call adds by reading the score file before and after it, and by
 * draining the captured console.
 */
#include "library_fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "frame.hpp"
#include "output.hpp"
#include "scratch.hpp"

namespace testing_support {

void library_test::SetUp() {
    fresh_directory::SetUp();
    // The library keeps writing through this pointer, so TearDown has to reset it while console_
    // still exists.
    stavewright::output::redirect_console(&console_);
}

void library_test::TearDown() {
    stavewright::output::redirect_console(nullptr);
    stavewright::detail::abandon_score();
    fresh_directory::TearDown();
}

std::string library_test::console() {
    std::string text;
    // Swapping empties console_ in place: the redirect stays valid and the next call sees only
    // newer text.
    text.swap(console_);
    return text;
}

std::string library_test::file(const std::string& name) {
    stavewright::output::flush();
    return read_file(name);
}

std::string library_test::footer_without_engraver(const stavewright::FooterOptions& options) {
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    // The search path is now the test's directory alone, so an engraver is found only if a test
    // puts one there.
    setenv("PATH", directory().c_str(), 1);
    std::istringstream enter("\n");
    auto* keyboard = std::cin.rdbuf(enter.rdbuf());
    std::string complaint;
    try {
        stavewright::footer(options);
        // This records a failure without throwing, so the restoring lines below still run and ""
        // is returned.
        ADD_FAILURE() << "footer did not report the missing LilyPond";
    } catch (const stavewright::error& e) {
        complaint = e.what();
        if (complaint.find("LilyPond was not found") == std::string::npos) {
            // `enter` dies with this scope, so std::cin must let go of its buffer before the
            // rethrow.
            std::cin.rdbuf(keyboard);
            setenv("PATH", saved.c_str(), 1);
            throw;
        }
    } catch (...) {
        std::cin.rdbuf(keyboard);
        setenv("PATH", saved.c_str(), 1);
        throw;
    }
    std::cin.rdbuf(keyboard);
    setenv("PATH", saved.c_str(), 1);
    return complaint;
}

std::string library_test::footer_error(const stavewright::FooterOptions& options) {
    std::istringstream enter("\n");
    auto* keyboard = std::cin.rdbuf(enter.rdbuf());
    std::string complaint;
    try {
        stavewright::footer(options);
    } catch (const stavewright::error& e) {
        complaint = e.what();
    }
    std::cin.rdbuf(keyboard);
    return complaint;
}

library_test::written library_test::added_by(const std::string& score, const std::function<void()>& call) {
    // The score file must already exist and only grow: with 120 bytes before and 150 after, the
    // last 30 are returned. Console text not yet collected before the call would be counted as the
    // call's own.
    const auto before = file(score).size();
    call();
    std::string out = console();
    return {std::move(out), file(score).substr(before)};
}

std::string library_test::echoed_by(const std::string& score, const std::function<void()>& call) {
    auto w = added_by(score, call);
    EXPECT_EQ(w.console, w.file) << "the console and the score file differ";
    // A member is not moved implicitly on return, hence the explicit move.
    return std::move(w.console);
}

std::string library_test::footer_with_engraver(const stavewright::FooterOptions& options) {
    // The score's base name, as header recorded it ("temp_title": its length, then the name).
    namespace scratch = stavewright::scratch;
    // Read before footer runs, because a finished score leaves no scratch files behind.
    const auto title = scratch::records(scratch::file::title, "footer_with_engraver");
    // The recorded length cuts the name: "7" and "Canon_1" give "Canon_1". Fewer than two records
    // give an empty name.
    const std::string base_name = title.size() < 2 ? "" : title[1].substr(0, std::stoul(title[0]));
    std::istringstream enter("\n");
    auto* keyboard = std::cin.rdbuf(enter.rdbuf());
    try {
        stavewright::footer(options);
    } catch (...) {
        std::cin.rdbuf(keyboard);
        throw;
    }
    std::cin.rdbuf(keyboard);
    return engraving_log(directory(), base_name);
}

void library_test::expect_clean_engraving(const std::string& base, const std::string& messages) {
    EXPECT_TRUE(std::filesystem::exists(base + ".pdf")) << messages;
    EXPECT_TRUE(std::filesystem::exists(base + ".midi")) << messages;
    for (const char* complaint : {"error", "warning", "cross fingers"}) {
        EXPECT_EQ(messages.find(complaint), std::string::npos) << complaint << " in:\n" << messages;
    }
    // This drains the console, so the closing lines must not have been collected since footer ran.
    EXPECT_NE(console().find(" Your .PDF and .MID files are located in the same folder as your code\n"),
              std::string::npos);
}

// Leaves the score open after its only staff; the caller has to run footer to complete it.
void write_crashing_score(const std::string& title) {
    stavewright::header(title);
    stavewright::staff_header();
    stavewright::staff_no_of_lines(0);
    stavewright::start_top_voice();
    stavewright::note(77, "4");
    stavewright::stop_top_start_bottom_voice();
    stavewright::note(76, "4");
    stavewright::stop_bottom_voice();
    stavewright::end_of_staff();
}

}  // namespace testing_support
