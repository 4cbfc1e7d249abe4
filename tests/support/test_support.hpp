#pragma once
// Helpers shared by the test suites.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// Runs each test in a fresh, empty working directory (the library's scratch files have fixed names there)
/// and returns to the previous directory afterwards, removing the fresh one.
class fresh_directory : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path directory() const { return dir_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

/// Whole content of a file, or an empty string (and a test failure) when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Every message of LilyPond (and of convert-ly) from the engraving of "<base_name>.LY" in `dir`: the log
/// that the engraving keeps beside the score, "<base_name>.log". The console shows only a summary of it.
std::string engraving_log(const std::filesystem::path& dir, std::string_view base_name);

/// Writes a file, replacing what it held.
void write_file(const std::filesystem::path& path, std::string_view content);

/// Names of the files in `dir` whose names begin with `prefix`, sorted.
std::vector<std::string> files_starting_with(const std::filesystem::path& dir, std::string_view prefix);

struct program_result {
    int exit_status = -1;  ///< the exit code, or -1 when the program did not exit normally
    std::string out;       ///< standard output
    std::string err;       ///< standard error
};

/// Runs `program` with `args` in `working_dir`, feeding `input` on standard input, and collects what it
/// writes.
program_result run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::string_view input, const std::filesystem::path& working_dir);

/// Starts `program` with `args` in `working_dir` in the background, `input` on its standard input and its
/// standard output and error into `output` (thrown away by default); returns its process id (the caller
/// waits for it), or -1 when it could not be started.
pid_t start_program(const std::filesystem::path& program, std::string_view input,
                    const std::filesystem::path& working_dir, const std::vector<std::string>& args = {},
                    const std::filesystem::path& output = "/dev/null");

/// Standard error of this process goes into `file` until the end of the scope (LilyPond's messages and the
/// footer's report are written there); `text()` reads what came so far. The file goes at the end.
class captured_stderr {
  public:
    explicit captured_stderr(std::filesystem::path file);
    ~captured_stderr();
    captured_stderr(const captured_stderr&) = delete;
    captured_stderr& operator=(const captured_stderr&) = delete;
    std::string text() const;

  private:
    std::filesystem::path file_;
    int saved_ = -1;
};

/// Sets an environment variable for one test and puts the earlier value back afterwards.
class scoped_environment {
  public:
    scoped_environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        assign(value);
    }
    ~scoped_environment() { assign(previous_ ? previous_->c_str() : nullptr); }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

  private:
    void assign(const char* value) {
        if (value != nullptr)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> previous_;
};

/// The processes of these names whose working directory lies in `dir` (LilyPond works in a directory of the
/// engraving's own inside it), as "<name> <pid>".
std::vector<std::string> processes_working_in(const std::filesystem::path& dir,
                                              const std::vector<std::string>& names);

/// Waits up to `seconds` for `done` to hold; whether it did.
bool eventually(const std::function<bool()>& done, int seconds);

/// True when an executable named `tool` lies on PATH.
bool tool_on_path(const std::string& tool);

/// True when the environment says CI=true.
bool under_ci();

}  // namespace testing_support

/// Skips the test when `tool` is not on PATH, except under CI=true, where a missing tool fails the test.
#define REQUIRE_TOOL(tool)                                                                           \
    do {                                                                                             \
        if (!::testing_support::tool_on_path(tool)) {                                                \
            if (::testing_support::under_ci()) FAIL() << (tool) << " is not installed, and CI=true"; \
            GTEST_SKIP() << (tool) << " is not installed";                                           \
        }                                                                                            \
    } while (false)
