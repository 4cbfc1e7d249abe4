#pragma once
// A fresh working directory per test, standard output captured, and whatever score a test leaves open
// dropped.

#include <functional>
#include <string>

#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

namespace testing_support {

class library_test : public fresh_directory {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// What the library wrote to standard output since the last call (or the start of the test).
    std::string console();

    /// The whole file as it stands now (the score file is flushed first).
    std::string file(const std::string& name);

    /// Runs footer with LilyPond out of reach (an empty PATH) and ENTER typed, so that only the text is at
    /// stake. Returns the error by which footer reports the missing LilyPond (any other error passes
    /// through).
    std::string footer_without_engraver(const stavewright::FooterOptions& options = {});

    /// What one call adds to the console and to the score file `score`.
    struct written {
        std::string console;
        std::string file;
    };
    written added_by(const std::string& score, const std::function<void()>& call);

    /// What one call adds, checked to be the same text on both channels.
    std::string echoed_by(const std::string& score, const std::function<void()>& call);

    /// Runs footer with ENTER typed; returns the error it reported, or "" when it returned.
    std::string footer_error(const stavewright::FooterOptions& options = {.open_pdf = false});

    /// Runs footer with the real LilyPond and ENTER typed; returns every message of the engraving (its log).
    std::string footer_with_engraver(const stavewright::FooterOptions& options = {});

    /// Expects that "<base>.pdf" and "<base>.midi" were written, that LilyPond's messages hold no error or
    /// warning, and that the closing messages point to both files.
    void expect_clean_engraving(const std::string& base, const std::string& messages);

  private:
    std::string console_;
};

/// Writes a one-staff score that LilyPond 2.24.1 itself crashes on (two voices whose notes touch in a staff
/// whose lines are stopped); its file is tests/cases/stopped_staff_touching_voices.LY for "Touching voices".
void write_crashing_score(const std::string& title);

}  // namespace testing_support
