#include "library_fixture.hpp"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "frame.hpp"
#include "output.hpp"

namespace testing_support {

void library_test::SetUp() {
    fresh_directory::SetUp();
    stavewright::output::redirect_console(&console_);
}

void library_test::TearDown() {
    stavewright::output::redirect_console(nullptr);
    stavewright::detail::abandon_score();
    fresh_directory::TearDown();
}

std::string library_test::console() {
    std::string text;
    text.swap(console_);
    return text;
}

std::string library_test::file(const std::string& name) {
    stavewright::output::flush();
    return read_file(name);
}

void library_test::footer_without_engraver(const stavewright::FooterOptions& options) {
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", directory().c_str(), 1);
    std::istringstream enter("\n");
    auto* keyboard = std::cin.rdbuf(enter.rdbuf());
    try {
        stavewright::footer(options);
    } catch (...) {
        std::cin.rdbuf(keyboard);
        setenv("PATH", saved.c_str(), 1);
        throw;
    }
    std::cin.rdbuf(keyboard);
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace testing_support
