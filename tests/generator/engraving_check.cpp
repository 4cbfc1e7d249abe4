/*
 * Runs a generated score through the library and its footer with the console captured, then turns
 * the traces left behind into a verdict and a report. engrave fills one result from the exception,
 * the messages, the console text and the files found in the working directory; clean and report
 * only read that result. The capture must end before the result is judged, so that the process has
 * its own streams back. File names are relative, so the caller chooses the directory first.
 */
#include "engraving_check.hpp"

#include <filesystem>
#include <iostream>
#include <sstream>

#include "lilypond_messages.hpp"
#include "output.hpp"
#include "test_support.hpp"

namespace generator {
namespace {

// Standard error goes into a file while the footer runs, standard output into a string, and ENTER is typed.
class captured_run {
  public:
    explicit captured_run(std::string* console) : errors_("engraving-messages.txt") {
        stavewright::output::redirect_console(console);
        keyboard_ = std::cin.rdbuf(enter_.rdbuf());
    }
    // This body runs before the members are destroyed, so std::cin lets go of enter_'s buffer
    // while that buffer still exists.
    ~captured_run() {
        std::cin.rdbuf(keyboard_);
        stavewright::output::redirect_console(nullptr);
    }
    captured_run(const captured_run&) = delete;
    captured_run& operator=(const captured_run&) = delete;

    std::string messages() const { return errors_.text(); }

  private:
    testing_support::captured_stderr errors_;
    // Holds a single ENTER; a second prompt would meet the end of the input instead of waiting.
    std::istringstream enter_{"\n"};
    std::streambuf* keyboard_ = nullptr;
};

}  // namespace

std::vector<std::string> input_complaints(std::string_view messages) {
    std::vector<std::string> found;
    std::istringstream lines{std::string(messages)};
    std::string line;
    while (std::getline(lines, line)) {
        const bool judgement =
            line.find("error") != std::string::npos || line.find("warning") != std::string::npos;
        if (judgement && !stavewright::lilypond_messages::no_judgement_of_input(line)) found.push_back(line);
    }
    return found;
}

engraving engrave(const generated_score& score) {
    engraving result;
    const std::string log = score.base_name + ".log";
    // A log from an earlier run under the same name would otherwise pass the existence test below
    // and be judged as this one's.
    std::filesystem::remove(log);
    {
        captured_run capture(&result.console);
        try {
            run(score);
            // Reached only if every step was accepted; a refused step goes straight to the
            // handler, and the footer never runs.
            stavewright::footer(score.footer);
        } catch (const std::exception& e) {
            result.threw = true;
            result.error = e.what();
        }
        std::cerr.flush();
        // Standard error holds a summary only; the log holds every message of the engraving.
        result.messages = capture.messages();
        if (std::filesystem::exists(log))
            result.messages = testing_support::engraving_log(".", score.base_name);
    }
    result.complaints = input_complaints(result.messages);
    result.pdf = std::filesystem::exists(score.base_name + ".pdf");
    result.midi = std::filesystem::exists(score.base_name + ".midi");
    return result;
}

bool clean(const generated_score& score, const engraving& result) {
    const auto& f = score.footer;
    const std::string_view promise = f.pdf && f.midi ? "Your .PDF and .MID files are located"
                                     : f.pdf         ? "Your .PDF file is located"
                                                     : "Your .MID file is located";
    // The files must match the switches both ways: a PDF that was switched off but appears fails
    // just as a missing one does.
    return !result.threw && result.complaints.empty() && result.pdf == f.pdf && result.midi == f.midi &&
           result.console.find(promise) != std::string::npos;
}

std::string report(const generated_score& score, const engraving& result) {
    std::string text = "generated score " + std::to_string(score.seed) + " (" + score.base_name + ".LY)";
    if (result.threw) text += "\nrefused: " + result.error;
    for (const auto& line : result.complaints) text += "\nLilyPond: " + line;
    text += std::string("\nPDF ") + (result.pdf ? "written" : "missing") + ", MIDI " +
            (result.midi ? "written" : "missing");
    // The last occurrence is taken, so earlier console text does not swell the report.
    const auto closing = result.console.rfind("Thank you");
    if (closing != std::string::npos) text += "\nclosing messages:\n" + result.console.substr(closing);
    return text + "\ncalls:\n" + listing(score);
}

}  // namespace generator
