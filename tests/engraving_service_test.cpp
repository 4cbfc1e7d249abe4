// The engraving service with the real LilyPond: each test starts its own `stavewright-engrave --serve` under
// an XDG_RUNTIME_DIR of its own. The footer through the service gives what it gives without one (messages,
// log, outcome, kept files, page images and MIDI bytes); a crashing score fails alone; a service that is not
// there, not ours, of another LilyPond or that answers wrongly leaves the footer to engrave by itself.

#include "engraving_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.hpp"
#include "lilypond.hpp"
#include "polluting_scores.hpp"
#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::eventually;
using testing_support::processes_working_in;
using testing_support::read_file;
using testing_support::write_file;

/// `stavewright-engrave --serve` started for the test, its messages kept in a file.
class running_service {
  public:
    /// `environment` adds "NAME=value" entries to the service's environment.
    running_service(const fs::path& messages, const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& environment = {})
        : messages_(messages) {
        std::vector<std::string> args{ENGRAVER_PATH, "--serve", "-j", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        std::vector<std::string> variables(environment);
        for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, ENGRAVER_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~running_service() { stop(); }
    running_service(const running_service&) = delete;
    running_service& operator=(const running_service&) = delete;

    /// Waits until the service greets; false when it ended or stayed silent.
    bool ready(const sw::lilypond::lily_version& installed) const {
        for (int k = 0; k < 600 && pid_ > 0; ++k) {
            if (sw::engraving_service::connection(installed).usable()) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    pid_t pid() const { return pid_; }

    /// Stops it (SIGTERM) and returns what it said.
    std::string stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return read_file(messages_);
    }

  private:
    fs::path messages_;
    pid_t pid_ = -1;
};

/// A socket of the service's name that some other program listens on: it greets with `greeting` and, when
/// handed a request, answers with `answer` and hangs up. Records what it was told.
class impostor {
  public:
    impostor(const std::string& path, std::string greeting, std::string answer)
        : greeting_(std::move(greeting)), answer_(std::move(answer)) {
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listening_, 4), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~impostor() {
        stopping_ = true;
        thread_.join();
        ::close(listening_);
    }
    impostor(const impostor&) = delete;
    impostor& operator=(const impostor&) = delete;

    int connections() const { return connections_; }
    std::string heard() {
        stopping_ = true;
        thread_.join();
        thread_ = std::thread([] {});
        return heard_;
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd watched{listening_, POLLIN, 0};
            if (::poll(&watched, 1, 50) <= 0) continue;
            const int peer = ::accept(listening_, nullptr, nullptr);
            if (peer < 0) continue;
            ++connections_;
            sw::engraving_service::send_all(peer, greeting_ + "\n");
            char buffer[4096];
            pollfd reading{peer, POLLIN, 0};
            while (::poll(&reading, 1, 60000) > 0) {
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                heard_.append(buffer, static_cast<std::size_t>(n));
                if (!answer_.empty()) {
                    sw::engraving_service::send_all(peer, answer_);
                    break;
                }
            }
            ::close(peer);
        }
    }

    std::string greeting_;
    std::string answer_;
    int listening_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0;
    std::string heard_;
};

/// Every page of the PDF as an image.
std::vector<std::string> page_images(const fs::path& pdf) {
    const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
    const auto rendered = testing_support::run_program(*sw::lilypond::find_on_path("pdftoppm"),
                                                       {"-r", "60", "-gray", pdf.string(), prefix.string()},
                                                       "", pdf.parent_path());
    EXPECT_EQ(rendered.exit_status, 0) << rendered.err;
    std::vector<std::string> pages;
    for (const auto& name :
         testing_support::files_starting_with(pdf.parent_path(), prefix.filename().string()))
        pages.push_back(read_file(pdf.parent_path() / name));
    return pages;
}

void little_score(const std::string& title);

/// Waits up to `seconds` for the process to end and returns its wait status; one still running then is
/// killed, and the answer is empty.
std::optional<int> ended_within(pid_t pid, int seconds) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(100000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

/// A connection of its own to the socket: reads the greeting, sends `bytes` and returns what the service
/// answers until it hangs up (at most `seconds` later).
std::string raw_exchange(const fs::path& socket, std::string_view bytes, int seconds = 30) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    std::string heard;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        sw::engraving_service::send_all(s, bytes);
        pollfd reading{s, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        while (::poll(&reading, 1, seconds * 1000) == 1 && (n = ::recv(s, buffer, sizeof buffer, 0)) > 0)
            heard.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(s);
    // The greeting is the same for all.
    return heard.substr(std::min(heard.size(), heard.find('\n') + 1));
}

/// The LilyPond workers of a service: its children of that name.
std::vector<pid_t> workers_of(pid_t service) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == service && comm == "(lilypond)")
            found.push_back(std::stoi(pid));
    }
    return found;
}

/// The process's own processor time so far, in clock ticks.
long processor_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) user = std::stol(field);
        if (k == 15) system = std::stol(field);
    }
    return user + system;
}

class engraving_service : public testing_support::library_test {
  protected:
    void SetUp() override {
        library_test::SetUp();
        for (const char* tool : {"lilypond", "convert-ly", "pdftoppm"}) REQUIRE_TOOL(tool);
        runtime_ = directory() / "run";
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        runtime_variable_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
        installed_ = *sw::lilypond::installed_version(*sw::lilypond::find_on_path("lilypond"));
    }
    void TearDown() override {
        runtime_variable_.reset();
        library_test::TearDown();
    }

    fs::path service_directory() const { return runtime_ / "stavewright"; }
    fs::path socket() const { return service_directory() / "engrave.socket"; }
    const sw::lilypond::lily_version& installed() const { return installed_; }

    /// What one engraving of a score left: the footer's complaint, standard error, the log and the files
    /// (the PDF's pages as images, the SVG and PNG pages by name).
    struct engraving {
        std::string complaint;
        std::string messages;
        std::string log;
        bool pdf = false;
        std::string midi;
        std::vector<std::string> pages;
        std::map<std::string, std::string> svg, png;
        bool through_service = false;
    };

    /// Writes the score with `write` in `where` and has the footer engrave it with `options`.
    engraving engrave_in(const fs::path& where, const std::string& base, const std::function<void()>& write,
                         const sw::FooterOptions& options = {.open_pdf = false}) {
        fs::create_directories(where);
        fs::current_path(where);
        engraving result;
        {
            testing_support::captured_stderr err(directory() / "stderr.txt");
            write();
            std::istringstream enter("\n");
            auto* keyboard = std::cin.rdbuf(enter.rdbuf());
            try {
                result.through_service = sw::footer(options).through_service;
            } catch (const sw::error& e) {
                result.complaint = e.what();
            }
            std::cin.rdbuf(keyboard);
            result.messages = err.text();
        }
        result.log = read_file(base + ".log");
        result.pdf = fs::exists(base + ".pdf");
        if (fs::exists(base + ".midi")) result.midi = read_file(base + ".midi");
        if (result.pdf && read_file(base + ".pdf") != "the PDF of yesterday")
            result.pages = page_images(fs::absolute(base + ".pdf"));
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(base)) continue;
            if (name.ends_with(".svg")) result.svg[name] = read_file(entry.path());
            if (name.ends_with(".png")) result.png[name] = read_file(entry.path());
        }
        EXPECT_TRUE(testing_support::files_starting_with(".", "temp_").empty());
        fs::current_path(directory());
        return result;
    }

    /// What a footer through the service and one without it gave, compared: the complaint, the messages, the
    /// log, the PDF's page images and the MIDI bytes.
    static void expect_same_engraving(const engraving& served, const engraving& alone) {
        EXPECT_EQ(served.complaint, alone.complaint);
        EXPECT_EQ(served.messages, alone.messages);
        EXPECT_EQ(served.log, alone.log);
        EXPECT_EQ(served.pdf, alone.pdf);
        EXPECT_TRUE(served.midi == alone.midi) << "the MIDI files differ";
        EXPECT_TRUE(served.pages == alone.pages) << "the page images differ";
    }

    /// The score written by `write`, engraved through the running service and without it (each beside an
    /// earlier engraving's PDF), and everything compared.
    void expect_same_through_service(const std::string& title, const std::string& base,
                                     const std::function<void(const std::string&)>& write) {
        for (const fs::path& where : {directory() / "served", directory() / "alone"}) {
            fs::create_directories(where);
            testing_support::write_file(where / (base + ".pdf"), "the PDF of yesterday");
        }
        const auto served = engrave_in(directory() / "served", base, [&] { write(title); });
        engraving alone;
        {
            const testing_support::scoped_environment off(sw::engraving_service::switch_variable, "off");
            alone = engrave_in(directory() / "alone", base, [&] { write(title); });
        }
        expect_same_engraving(served, alone);
    }

    /// A footer in a process of its own (forked), so that it can be interrupted, killed or left to hang: it
    /// writes the score with `write` in `where` and engraves it, its standard error in "stderr.txt" there
    /// and its complaint in "complaint.txt". `prepare` runs first in that process.
    pid_t start_footer(const fs::path& where, const std::function<void()>& write,
                       const std::function<void()>& prepare = {}) {
        fs::create_directories(where);
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (prepare) prepare();
        fs::current_path(where);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, STDERR_FILENO);
        write();
        const std::string complaint = footer_error();
        std::ofstream("complaint.txt") << complaint;
        ::_exit(0);
    }

    /// What a forked footer in `where` complained of; "(none)" when it left no word.
    static std::string complaint_in(const fs::path& where) {
        return fs::exists(where / "complaint.txt") ? read_file(where / "complaint.txt") : "(none)";
    }

    /// A fresh footer through the service, given a bound: whether it engraved its little score.
    bool next_footer_engraves(const std::string& name) {
        const fs::path where = directory() / name;
        const pid_t footer = start_footer(where, [&] { little_score(name); });
        const auto status = ended_within(footer, 120);
        EXPECT_TRUE(status.has_value()) << name << ": the footer hung";
        return status && complaint_in(where).empty() && fs::exists(where / (name + ".pdf"));
    }

  private:
    fs::path runtime_;
    std::optional<testing_support::scoped_environment> runtime_variable_;
    sw::lilypond::lily_version installed_;
};

void little_body() {
    sw::staff_header();
    sw::timesig(3, 4);
    sw::text("dolce");
    for (const int pitch : {60, 64, 67, 72, 67, 64}) sw::note(pitch, "4");
    sw::end_of_staff();
    sw::staff_header();
    sw::clef(2);
    sw::note(48, "2.");
    sw::note(43, "2.");
    sw::end_of_staff();
}

void little_score(const std::string& title) {
    sw::header(title);
    little_body();
}

// The same music drawn larger, and on a smaller page turned sideways: neither may reach the scores after
// them.
void large_staves_score(const std::string& title) {
    sw::header(title);
    sw::PaperOptions large;
    large.staff_size = 26;
    sw::paper(large);
    little_body();
}

void letter_landscape_score(const std::string& title) {
    sw::header(title);
    sw::PaperOptions turned;
    turned.paper_size = sw::paper_size::letter;
    turned.landscape = true;
    sw::paper(turned);
    little_body();
}

// A line of the program's own that LilyPond rejects.
void rejected_score(const std::string& title) {
    sw::header(title);
    sw::staff_header();
    sw::note(62, "4");
    sw::score_file() << "  \\undefinedCommand\n";
    sw::note(64, "4");
    sw::end_of_staff();
}

// An ordinary score of a program's: A4 paper, and a text in a font that no ordinary score's LilyPond knows
// of.
void ordinary_score(const std::string& title) {
    sw::header(title);
    sw::PaperOptions a4;
    a4.paper_size = sw::paper_size::a4;
    sw::paper(a4);
    sw::score_file() << "\\markup \\override #'(font-name . \"" << testing_support::unknown_font_family
                     << "\") \"In a font of its own name\"\n";
    little_body();
}

// Whatever another program's score does to the LilyPond or Ghostscript of the service's one worker, the next
// program's score through the service is what its footer engraves alone: the same messages, log, page
// images, MIDI bytes and file modes, and nothing the earlier score printed, read or left running holds the
// service up.
TEST_F(engraving_service, every_score_is_engraved_as_if_alone_whatever_another_program_engraved_before) {
    running_service service(directory() / "service.txt", {}, {"STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT=60"});
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const auto modes = [](const fs::path& where) {
        return std::pair(fs::status(where / "Ordinary.pdf").permissions(),
                         fs::status(where / "Ordinary.midi").permissions());
    };
    engraving alone;
    {
        const testing_support::scoped_environment off(sw::engraving_service::switch_variable, "off");
        alone = engrave_in(directory() / "alone", "Ordinary", [] { ordinary_score("Ordinary"); });
    }
    ASSERT_TRUE(alone.complaint.empty() && alone.pdf && !alone.midi.empty()) << alone.complaint;
    const auto polluters = testing_support::polluting_scores();
    for (std::size_t k = 0; k < polluters.size(); ++k) {
        SCOPED_TRACE(polluters[k].name);
        const fs::path polluted = directory() / ("polluter" + std::to_string(k));
        const pid_t other_program = start_footer(polluted, [&] {
            sw::header("Polluter");
            sw::score_file() << polluters[k].lines << "\n";
            little_body();
        });
        ASSERT_TRUE(ended_within(other_program, 120).has_value()) << "the polluting score's footer hung";
        const fs::path where = directory() / ("ordinary" + std::to_string(k));
        const auto served = engrave_in(where, "Ordinary", [] { ordinary_score("Ordinary"); });
        EXPECT_TRUE(served.through_service);
        expect_same_engraving(served, alone);
        EXPECT_EQ(modes(where), modes(directory() / "alone"));
    }
}

TEST_F(engraving_service, the_footer_through_the_service_gives_what_it_gives_alone) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    struct score_case {
        std::string title;
        std::string base;
        void (*write)(const std::string&);
    };
    // The crash comes first: the service goes on with the others. The worker's one child then engraves the
    // rest one after another; a staff size or a paper size reaches none of the scores after it.
    const std::vector<score_case> cases{
        {"Touching voices", "Touching_voices", testing_support::write_crashing_score},
        {"Rejected", "Rejected", rejected_score},
        {"Little Sonata", "Little_Sonata", little_score},
        {"Large Staves", "Large_Staves", large_staves_score},
        {"After Large", "After_Large", little_score},
        {"Letter Landscape", "Letter_Landscape", letter_landscape_score},
        {"After Landscape", "After_Landscape", little_score}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each keeps the files of an earlier engraving where it fails.
        for (const fs::path& where : {directory() / "served", directory() / "alone"}) {
            fs::create_directories(where);
            testing_support::write_file(where / (c.base + ".pdf"), "the PDF of yesterday");
        }
        const auto served = engrave_in(directory() / "served", c.base, [&] { c.write(c.title); });
        engraving alone;
        {
            const testing_support::scoped_environment off(sw::engraving_service::switch_variable, "off");
            alone = engrave_in(directory() / "alone", c.base, [&] { c.write(c.title); });
        }
        EXPECT_EQ(served.complaint.empty(), c.base != "Touching_voices" && c.base != "Rejected")
            << served.complaint;
        expect_same_engraving(served, alone);
    }
    // What each of them came to, through the service as without it.
    const fs::path served = directory() / "served";
    EXPECT_NE(read_file(served / "Touching_voices.log").find("Processing `Touching_voices.LY'"),
              std::string::npos);
    EXPECT_EQ(read_file(served / "Touching_voices.pdf"), "the PDF of yesterday");
    EXPECT_NE(read_file(served / "Rejected.log").find("Rejected.LY:"), std::string::npos);
    EXPECT_EQ(read_file(served / "Rejected.pdf"), "the PDF of yesterday");
    EXPECT_FALSE(page_images(served / "Little_Sonata.pdf").empty());
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 7 scores"), std::string::npos) << said;
}

TEST_F(engraving_service, page_images_through_the_service_are_those_made_alone) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    struct pages_case {
        std::string title;
        sw::FooterOptions options;
        void (*write)(const std::string&);
    };
    const std::vector<pages_case> cases{
        {"Svg Beside", {.open_pdf = false, .svg_pages = true}, little_score},
        {"Png Beside", {.open_pdf = false, .png_resolution = 40}, little_score},
        {"Both Beside", {.open_pdf = false, .svg_pages = true, .png_resolution = 30}, large_staves_score},
        {"Svg Alone", {.open_pdf = false, .pdf_file = false, .svg_pages = true}, letter_landscape_score},
        {"Png Alone", {.open_pdf = false, .pdf_file = false, .png_resolution = 50}, little_score},
        {"Rejected Svg", {.open_pdf = false, .svg_pages = true, .png_resolution = 30}, rejected_score},
        // After the pages, a score with none is a plain PDF again in the same child.
        {"Plain After", {.open_pdf = false}, little_score}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string base = c.title;
        std::replace(base.begin(), base.end(), ' ', '_');
        const auto served = engrave_in(
            directory() / "served", base, [&] { c.write(c.title); }, c.options);
        engraving alone;
        {
            const testing_support::scoped_environment off(sw::engraving_service::switch_variable, "off");
            alone = engrave_in(
                directory() / "alone", base, [&] { c.write(c.title); }, c.options);
        }
        EXPECT_EQ(served.through_service, served.complaint.empty());
        EXPECT_FALSE(alone.through_service);
        expect_same_engraving(served, alone);
        EXPECT_TRUE(served.svg == alone.svg) << "the SVG pages differ";
        EXPECT_TRUE(served.png == alone.png) << "the PNG pages differ";
        EXPECT_EQ(served.svg.empty(), !c.options.svg_pages || !served.complaint.empty());
        EXPECT_EQ(served.png.empty(), !c.options.png_resolution || !served.complaint.empty());
    }
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 7 scores"), std::string::npos) << said;
}

TEST_F(engraving_service, the_footer_engraves_by_itself_where_the_service_is_not_to_be_used) {
    const std::string greeting = sw::engraving_service::greeting(installed());
    sw::lilypond::lily_version other = installed();
    ++other.minor;
    struct fallback_case {
        std::string what;
        std::function<std::unique_ptr<impostor>()> prepare;
        int connections;  ///< how often the footer connected
        bool requested;   ///< whether it handed in the score
    };
    const auto listener = [this](std::string says, std::string answers) {
        return [this, says, answers] { return std::make_unique<impostor>(socket().string(), says, answers); };
    };
    const std::vector<fallback_case> cases{
        {"no service", [] { return nullptr; }, 0, false},
        {"a stale socket",
         [this] {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
             EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
             return nullptr;
         },
         0, false},
        {"a service of another LilyPond", listener(sw::engraving_service::greeting(other), "exit 0\n"), 1,
         false},
        {"a service of another protocol",
         listener("stavewright-engrave 99 lilypond " + sw::lilypond::version_text(installed()), "exit 0\n"),
         1, false},
        {"a service that answers wrongly", listener(greeting, "message 99\nshort"), 1, true},
        {"a service that hangs up", listener(greeting, "\n"), 1, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(service_directory());
        fs::permissions(service_directory(), fs::perms::owner_all, fs::perm_options::replace);
        auto fake = c.prepare();
        const std::string base = "Fallback_" + std::to_string(++run);
        const auto result = engrave_in(directory() / base, base, [&] { little_score(base); });
        EXPECT_EQ(result.complaint, "");
        EXPECT_FALSE(result.pages.empty());
        EXPECT_FALSE(result.midi.empty());
        EXPECT_NE(result.log.find("Success: compilation successfully completed"), std::string::npos);
        if (fake) {
            EXPECT_EQ(fake->connections(), c.connections);
            EXPECT_EQ(fake->heard().starts_with("engrave "), c.requested);
        }
        fake.reset();
        fs::remove_all(service_directory());
    }
}

TEST_F(engraving_service, neither_end_uses_a_directory_that_others_can_reach) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    // The same service, behind a directory opened to the group and others: the footer does not connect.
    fs::permissions(service_directory(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_FALSE(sw::engraving_service::connection(installed()).usable());
    const auto result = engrave_in(directory() / "open", "Open", [] { little_score("Open"); });
    EXPECT_EQ(result.complaint, "");
    EXPECT_FALSE(result.pages.empty());
    std::string said = service.stop();
    EXPECT_NE(said.find("served 0 scores"), std::string::npos) << said;

    // Nor does a service start there, nor beside one that is running, nor without XDG_RUNTIME_DIR.
    const auto refused = testing_support::run_program(ENGRAVER_PATH, {"--serve"}, "", directory());
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("can be reached by other users"), std::string::npos) << refused.err;

    fs::permissions(service_directory(), fs::perms::owner_all, fs::perm_options::replace);
    running_service first(directory() / "first.txt");
    ASSERT_TRUE(first.ready(installed())) << first.stop();
    const auto second = testing_support::run_program(ENGRAVER_PATH, {"--serve"}, "", directory());
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("a service is already listening"), std::string::npos) << second.err;
    first.stop();

    const testing_support::scoped_environment no_runtime("XDG_RUNTIME_DIR", nullptr);
    const auto nowhere = testing_support::run_program(ENGRAVER_PATH, {"--serve"}, "", directory());
    EXPECT_EQ(nowhere.exit_status, 2);
    EXPECT_NE(nowhere.err.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << nowhere.err;
}

// Only root can be another user for a moment: a peer of another user hears nothing from the service, and a
// directory of another user's is used by neither end.
TEST_F(engraving_service, another_users_peer_or_directory_is_refused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
    constexpr uid_t nobody = 65534;
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    // Every directory on the way and the socket opened to all, then a connection as that user.
    const auto opened = fs::perms::others_exec | fs::perms::group_exec;
    for (const fs::path& on_the_way : {directory(), directory() / "run", service_directory()})
        fs::permissions(on_the_way, opened, fs::perm_options::add);
    fs::permissions(socket(), fs::perms::all, fs::perm_options::add);
    const pid_t peer = ::fork();
    if (peer == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        pollfd reading{s, POLLIN, 0};
        char c = 0;
        // The service hangs up at once, without its greeting.
        ::_exit(::poll(&reading, 1, 30000) == 1 && ::recv(s, &c, 1, 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer's ending: " << status;
    // Still there for its own user, once its directory is private again.
    fs::permissions(service_directory(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(sw::engraving_service::connection(installed()).usable());

    // The directory given to another user: the footer does not connect, and no service starts there.
    ASSERT_EQ(::chown(service_directory().c_str(), nobody, nobody), 0);
    EXPECT_FALSE(sw::engraving_service::connection(installed()).usable());
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 0 scores"), std::string::npos) << said;
    const auto refused = testing_support::run_program(ENGRAVER_PATH, {"--serve"}, "", directory());
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("belongs to another user"), std::string::npos) << refused.err;
}

// ----- faults: interrupted and killed footers, stopped services, killed workers, scores that misbehave

// The little score with a line of Scheme of the program's own after its staves, run while LilyPond parses.
std::function<void(const std::string&)> with_scheme(std::string scheme) {
    return [scheme](const std::string& title) {
        little_score(title);
        sw::score_file() << "#" << scheme << "\n";
    };
}

const std::string endless_loop = "(let loop () (loop))";

// A score whose PostScript loops for ever: LilyPond hands it to Ghostscript, which never ends.
void endless_postscript(const std::string& title) {
    little_score(title);
    sw::score_file() << "\\markup \\postscript \"{ } loop\"\n";
}

// The engravers of a score working in `where`, Ghostscript and its stand-in's pause included.
std::vector<std::string> engravers_in(const fs::path& where) {
    return processes_working_in(where, {"lilypond", "convert-ly", "gs", "sleep"});
}

// Through the service, a footer that a signal ends (or, as in Python, only notes) while its score is
// engraved leaves nothing running, exactly as without the service; the next footer is served at once. The
// score loops for ever, so only the cancelling can end its LilyPond.
TEST_F(engraving_service, a_footer_interrupted_or_killed_leaves_nothing_running_in_the_service) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    struct signal_case {
        int signal;
        bool noted;  ///< the program only notes the signal and goes on, as Python does
    };
    for (const auto& c :
         {signal_case{SIGINT, false}, signal_case{SIGTERM, false}, signal_case{SIGHUP, false},
          signal_case{SIGQUIT, false}, signal_case{SIGKILL, false}, signal_case{SIGINT, true}}) {
        const std::string name = "Looping_" + std::to_string(c.signal) + (c.noted ? "_noted" : "");
        SCOPED_TRACE(name);
        const fs::path where = directory() / name;
        const pid_t footer = start_footer(
            where, [&] { with_scheme(endless_loop)(name); },
            [&] {
                if (!c.noted) return;
                struct sigaction noting {};
                noting.sa_handler = [](int) {};
                ::sigaction(c.signal, &noting, nullptr);
            });
        ASSERT_TRUE(eventually([&] { return !processes_working_in(where, {"lilypond"}).empty(); }, 60))
            << "the score's LilyPond never started";
        ::kill(footer, c.signal);
        const auto status = ended_within(footer, 60);
        ASSERT_TRUE(status.has_value()) << "the footer did not end";
        if (c.noted) {
            EXPECT_TRUE(WIFEXITED(*status)) << *status;
            EXPECT_TRUE(complaint_in(where).ends_with(": LilyPond was stopped by signal 2 (Interrupt)"))
                << complaint_in(where);
        } else {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
        }
        // The cancelling is at once; the bound only allows for a busy machine.
        EXPECT_TRUE(eventually([&] { return engravers_in(where).empty(); }, 20))
            << ::testing::PrintToString(engravers_in(where));
        EXPECT_FALSE(fs::exists(where / (name + ".pdf")));
    }
    EXPECT_TRUE(next_footer_engraves("Next"));
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 1 score,"), std::string::npos) << said;
}

// A score whose LilyPond falls silent for longer than the service's limit is taken for a loop and stopped;
// one that keeps talking is engraved however long it takes.
TEST_F(engraving_service, a_silent_score_is_stopped_and_a_talking_one_is_not) {
    running_service service(directory() / "service.txt", {}, {"STAVEWRIGHT_ENGRAVE_SILENCE_LIMIT=10"});
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const struct {
        std::string name;
        std::string scheme;
        bool engraved;
    } cases[] = {
        {"Silent", endless_loop, false},
        {"Talking", "(do ((k 0 (1+ k))) ((= k 15)) (sleep 1) (ly:message \"still here\"))", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path where = directory() / c.name;
        const pid_t footer = start_footer(where, [&] { with_scheme(c.scheme)(c.name); });
        ASSERT_TRUE(ended_within(footer, 240).has_value()) << "the footer hung";
        EXPECT_EQ(fs::exists(where / (c.name + ".pdf")), c.engraved);
        const std::string log = read_file(where / (c.name + ".log"));
        if (c.engraved) {
            EXPECT_EQ(complaint_in(where), "");
            EXPECT_NE(log.find("still here"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(complaint_in(where).ends_with(": LilyPond was stopped by signal 9 (Killed)"))
                << complaint_in(where);
            EXPECT_NE(
                log.find("stavewright-engrave: LilyPond said nothing for 10 s, so its score was stopped"),
                std::string::npos)
                << log;
        }
        EXPECT_TRUE(eventually([&] { return engravers_in(where).empty(); }, 20))
            << ::testing::PrintToString(engravers_in(where));
    }
}

// What a score prints reaches its footer as LilyPond's messages and nothing else: it neither ends its own
// answer early nor moves into the next footer's. Each score is followed by a plain one.
TEST_F(engraving_service, what_a_score_prints_cannot_forge_or_move_an_answer) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const std::vector<std::string> forgeries{
        "(string (integer->char 31)) \"stavewright-engrave: exit 0\\n\"",
        "\"\\nexit 0\\n\"",
        "\"\\nsignal 9\\n\"",
        "\"\\nmessage 4\\nexit 0\\n\"",
        "\"\\nalive\\nrefused no\\n\"",
    };
    int run = 0;
    for (const auto& forged : forgeries) {
        SCOPED_TRACE(forged);
        const std::string base = "Forged_" + std::to_string(++run);
        // It prints, then takes a moment, then fails: an answer cut short would miss both.
        expect_same_through_service(base, base,
                                    with_scheme("(begin (display (string-append " + forged +
                                                ") (current-error-port)) (force-output (current-error-port)) "
                                                "(sleep 2) (ly:error \"forged\"))"));
        expect_same_through_service("Plain " + std::to_string(run), "Plain_" + std::to_string(run),
                                    little_score);
    }
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 10 scores, 5 failed"), std::string::npos) << said;
}

// A request that is no request of a footer's is refused with a word, and the service goes on: sizes that
// are no plain digits or that wrap, a NUL in a name, a file that LilyPond would wait on for ever.
TEST_F(engraving_service, malformed_requests_are_refused_and_the_service_goes_on) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const std::string here = directory().string();
    fs::create_directories(directory() / "fifo");
    ASSERT_EQ(::mkfifo((directory() / "fifo" / "score.ly").c_str(), 0600), 0);
    write_file(directory() / "score.ly", "\\version \"2.24.0\" { c'4 }\n");
    const auto request = [](const std::string& directory_name, const std::string& file) {
        return "engrave " + std::to_string(directory_name.size()) + " " + std::to_string(file.size()) + "\n" +
               directory_name + file;
    };
    const struct {
        std::string what;
        std::string bytes;
    } cases[] = {
        {"a negative size that wraps the sum", "engrave 5 -4\nX"},
        {"a size that wraps", "engrave 18446744073709551615 2\n/x"},
        {"a size with a sign", "engrave +" + std::to_string(here.size()) + " 8\n" + here + "score.ly"},
        {"a size with blanks", "engrave  " + std::to_string(here.size()) + " 8\n" + here + "score.ly"},
        {"sizes longer than any request", "engrave 16384 1\n"},
        {"no request", "GET / HTTP/1.0\n\n"},
        {"a NUL in the directory", request(here + std::string(1, '\0') + "/elsewhere", "score.ly")},
        {"a FIFO for the score", request(here + "/fifo", "score.ly")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(raw_exchange(socket(), c.bytes).starts_with("refused "))
            << raw_exchange(socket(), c.bytes);
        EXPECT_TRUE(sw::engraving_service::connection(installed()).usable()) << "the service is gone";
    }
    EXPECT_TRUE(next_footer_engraves("After"));
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 1 score,"), std::string::npos) << said;
}

// A service that is stopped (kill -STOP, Ctrl-Z) before it greets, with its backlog full, or while it
// engraves the score, is given up after its limit: the footer engraves by itself, as without a service.
// Once resumed, the service cancels the score it was given and serves again.
TEST_F(engraving_service, a_stopped_service_is_given_up_and_the_footer_engraves_by_itself) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    struct stop_case {
        std::string name;
        bool while_engraving;
    };
    for (const auto& c : {stop_case{"Backlog", false}, stop_case{"Midway", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path where = directory() / c.name;
        std::vector<int> waiting;  // connections that fill the backlog of the stopped service
        if (!c.while_engraving) {
            ::kill(service.pid(), SIGSTOP);
            for (int k = 0; k < 1000; ++k) {
                const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
                waiting.push_back(s);
                if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
            }
        }
        // The score takes a moment before it is engraved, so that the service is stopped in the middle.
        const pid_t footer = start_footer(where, [&] { with_scheme("(sleep 3)")(c.name); });
        if (c.while_engraving) {
            EXPECT_TRUE(eventually([&] { return !processes_working_in(where, {"lilypond"}).empty(); }, 60));
            ::kill(service.pid(), SIGSTOP);
        }
        const auto status = ended_within(footer, 120);
        ::kill(service.pid(), SIGCONT);
        for (const int s : waiting) ::close(s);
        ASSERT_TRUE(status.has_value()) << "the footer hung";
        EXPECT_EQ(complaint_in(where), "");
        EXPECT_TRUE(fs::exists(where / (c.name + ".pdf")));
        EXPECT_TRUE(fs::exists(where / (c.name + ".midi")));
        EXPECT_TRUE(eventually([&] { return engravers_in(where).empty(); }, 20))
            << ::testing::PrintToString(engravers_in(where));
        EXPECT_TRUE(testing_support::files_starting_with(where, "temp_").empty());
    }
    EXPECT_TRUE(next_footer_engraves("Resumed"));
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 1 score,"), std::string::npos) << said;
}

// A worker killed while its child engraves takes the child with it: nothing of the score runs on behind the
// footer, which engraves by itself and gets what it gets without a service. The score here takes ten
// minutes only inside the service, so that a child left running would still be there.
TEST_F(engraving_service, a_killed_worker_takes_its_score_with_it) {
    running_service service(directory() / "service.txt", {}, {"STAVEWRIGHT_TEST_SLOW=1"});
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const fs::path where = directory() / "Orphan";
    const pid_t footer = start_footer(
        where, [] { with_scheme("(if (getenv \"STAVEWRIGHT_TEST_SLOW\") (sleep 600))")("Orphan"); });
    ASSERT_TRUE(eventually([&] { return !processes_working_in(where, {"lilypond"}).empty(); }, 60));
    const auto workers = workers_of(service.pid());
    ASSERT_EQ(workers.size(), 1U);
    ::kill(workers.front(), SIGKILL);
    ASSERT_TRUE(ended_within(footer, 120).has_value()) << "the footer hung";
    EXPECT_EQ(complaint_in(where), "");
    EXPECT_TRUE(fs::exists(where / "Orphan.pdf"));
    EXPECT_TRUE(eventually([&] { return engravers_in(where).empty(); }, 20))
        << ::testing::PrintToString(engravers_in(where));
    for (const auto& left : engravers_in(where)) ::kill(std::stoi(left.substr(left.find(' ') + 1)), SIGKILL);
    // A new worker takes the next score.
    EXPECT_TRUE(next_footer_engraves("After"));
    const std::string said = service.stop();
    EXPECT_NE(said.find("a LilyPond worker ended"), std::string::npos) << said;
    EXPECT_NE(said.find("served 1 score,"), std::string::npos) << said;
}

// SIGKILL of a footer while Ghostscript converts its score, with the service and without it: no
// Ghostscript lives on (this one would never end by itself). Through the service Ghostscript runs inside the
// score's own LilyPond child, which works in the score's engraving directory.
TEST_F(engraving_service, a_killed_footer_leaves_no_ghostscript) {
    // What a killed Ghostscript leaves in the temporary directory goes with the test's own directory.
    const fs::path temporary = directory() / "temporary";
    fs::create_directories(temporary);
    running_service service(directory() / "service.txt", {}, {"TMPDIR=" + temporary.string()});
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    for (const bool served : {false, true}) {
        const std::string name = served ? "Served" : "Alone";
        SCOPED_TRACE(name);
        const fs::path where = directory() / name;
        const pid_t footer = start_footer(
            where, [&] { endless_postscript(name); },
            [&] {
                if (!served) ::setenv(sw::engraving_service::switch_variable, "off", 1);
                ::setenv("TMPDIR", temporary.c_str(), 1);
            });
        ASSERT_TRUE(eventually(
            [&] { return !processes_working_in(where, {served ? "lilypond" : "gs"}).empty(); }, 60))
            << "Ghostscript never started";
        // The served score's LilyPond reaches its PostScript's endless loop a moment later.
        if (served) std::this_thread::sleep_for(std::chrono::seconds(3));
        ::kill(footer, SIGKILL);
        ::waitpid(footer, nullptr, 0);
        for (const fs::path& place : {where, temporary}) {
            EXPECT_TRUE(eventually([&] { return engravers_in(place).empty(); }, 20))
                << ::testing::PrintToString(engravers_in(place));
            for (const auto& left : engravers_in(place))
                ::kill(std::stoi(left.substr(left.find(' ') + 1)), SIGKILL);
        }
    }
}

// Out of file descriptors, the service hangs up on the footers it cannot serve (they engrave by
// themselves) instead of spinning on the connections it cannot take, and serves again once they are free.
TEST_F(engraving_service, out_of_descriptors_the_service_hangs_up_instead_of_spinning) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    const rlimit few{40, 40};
    ASSERT_EQ(::prlimit(service.pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> idle;
    for (int k = 0; k < 60; ++k) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) idle.push_back(s);
    }
    EXPECT_TRUE(eventually(
        [&] { return read_file(directory() / "service.txt").find("hanging up") != std::string::npos; }, 30));
    // Idle, it uses next to no processor time (spinning, it used all of it).
    const long before = processor_ticks(service.pid());
    ::sleep(3);
    EXPECT_LT(processor_ticks(service.pid()) - before, ::sysconf(_SC_CLK_TCK) / 2);
    const fs::path where = directory() / "Crowded";
    const pid_t footer = start_footer(where, [] { little_score("Crowded"); });
    ASSERT_TRUE(ended_within(footer, 120).has_value()) << "the footer hung";
    EXPECT_EQ(complaint_in(where), "");
    EXPECT_TRUE(fs::exists(where / "Crowded.pdf"));
    for (const int s : idle) ::close(s);
    EXPECT_TRUE(next_footer_engraves("Uncrowded"));
    const std::string said = service.stop();
    EXPECT_NE(said.find("served 1 score,"), std::string::npos) << said;
}

// A soak: as many footers as fit in about a minute and a quarter, a few at a time, through one service
// while a driver interrupts some of them, kills workers, sends malformed requests and stops and resumes the
// service. Every footer that was left alone engraves what bare LilyPond engraves (page images, MIDI bytes),
// whether the service served it or it engraved by itself; nothing is left running; the service still
// answers.
TEST_F(engraving_service, a_service_under_a_storm_of_faults_keeps_every_promise) {
    running_service service(directory() / "service.txt", {"-j", "3"});
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    engraving reference;
    {
        const testing_support::scoped_environment off(sw::engraving_service::switch_variable, "off");
        reference = engrave_in(directory() / "reference", "Soak", [] { little_score("Soak"); });
    }
    ASSERT_EQ(reference.complaint, "");
    ASSERT_FALSE(reference.pages.empty());

    constexpr int most_footers = 300;
    constexpr std::size_t at_once = 6;
    const auto launching_ends = std::chrono::steady_clock::now() + std::chrono::seconds(75);
    struct footer_run {
        fs::path where;
        pid_t pid = -1;
        int interrupt = 0;  ///< the signal the driver sends it, if any
        std::chrono::steady_clock::time_point interrupt_at;
        std::optional<int> status;
    };
    std::vector<footer_run> runs;
    std::uint32_t draw = 1;
    const auto next_draw = [&draw](std::size_t below) {
        draw = draw * 1103515245U + 12345U;
        return (draw >> 16) % below;
    };
    const auto running = [&] {
        std::size_t count = 0;
        for (auto& r : runs) {
            if (r.status) continue;
            int status = 0;
            if (::waitpid(r.pid, &status, WNOHANG) == r.pid) {
                r.status = status;
            } else {
                ++count;
                if (r.interrupt != 0 && std::chrono::steady_clock::now() >= r.interrupt_at) {
                    ::kill(r.pid, r.interrupt);
                    r.interrupt_at = std::chrono::steady_clock::time_point::max();
                }
            }
        }
        return count;
    };
    const std::vector<std::string> malformed{"engrave 5 -4\nX", std::string("engrave 3 1\n/a\0b", 16),
                                             "nonsense\n", "engrave 99999999999999999999 1\n"};
    constexpr std::array interruptions{SIGINT, SIGTERM, SIGKILL, SIGHUP, SIGQUIT};
    int workers_killed = 0;
    int stops = 0;
    while (static_cast<int>(runs.size()) < most_footers &&
           std::chrono::steady_clock::now() < launching_ends) {
        if (running() >= at_once) {
            ::usleep(20000);
            continue;
        }
        footer_run next;
        const int k = static_cast<int>(runs.size());
        next.where = directory() / "soak" / std::to_string(k);
        if (k % 7 == 3) {
            next.interrupt = interruptions[next_draw(interruptions.size())];
            next.interrupt_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(next_draw(2000));
        }
        next.pid = start_footer(next.where, [] { little_score("Soak"); });
        runs.push_back(std::move(next));
        if (k % 10 == 5) {
            EXPECT_TRUE(
                raw_exchange(socket(), malformed[next_draw(malformed.size())]).starts_with("refused "));
        }
        if (k % 25 == 12) {
            const auto workers = workers_of(service.pid());
            if (!workers.empty()) {
                ::kill(workers[next_draw(workers.size())], SIGKILL);
                ++workers_killed;
            }
        }
        if (k % 40 == 20) {
            // Mostly short stops that the footers wait out; now and then one past their limit.
            ::kill(service.pid(), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::seconds(++stops % 3 == 0 ? 11 : 2));
            ::kill(service.pid(), SIGCONT);
        }
    }
    for (auto& r : runs) {
        if (r.status) continue;
        if (r.interrupt != 0 && r.interrupt_at != std::chrono::steady_clock::time_point::max())
            ::kill(r.pid, r.interrupt);
        r.status = ended_within(r.pid, 180);
        EXPECT_TRUE(r.status.has_value()) << r.where << ": the footer hung";
    }
    std::cerr << "soak: " << runs.size() << " footers, " << workers_killed << " workers killed, " << stops
              << " stops\n";

    // What the footers left alone engraved, compared a few at a time.
    std::vector<const footer_run*> left_alone;
    for (const auto& r : runs) {
        if (r.interrupt == 0) left_alone.push_back(&r);
    }
    std::atomic<std::size_t> next_check = 0;
    const auto check = [&] {
        for (std::size_t k; (k = next_check++) < left_alone.size();) {
            const footer_run& r = *left_alone[k];
            EXPECT_TRUE(r.status && WIFEXITED(*r.status)) << r.where;
            EXPECT_EQ(complaint_in(r.where), "") << r.where;
            if (!fs::exists(r.where / "Soak.pdf")) {
                ADD_FAILURE() << r.where << ": no PDF";
                continue;
            }
            EXPECT_TRUE(page_images(r.where / "Soak.pdf") == reference.pages)
                << r.where << ": the pages differ";
            EXPECT_TRUE(fs::exists(r.where / "Soak.midi") &&
                        read_file(r.where / "Soak.midi") == reference.midi)
                << r.where << ": the MIDI file differs";
            EXPECT_TRUE(testing_support::files_starting_with(r.where, "temp_").empty()) << r.where;
        }
    };
    std::vector<std::thread> checkers;
    for (int k = 0; k < 4; ++k) checkers.emplace_back(check);
    for (auto& t : checkers) t.join();

    EXPECT_TRUE(next_footer_engraves("Afterwards"));
    const fs::path soak = directory() / "soak";
    EXPECT_TRUE(eventually([&] { return engravers_in(soak).empty(); }, 30))
        << ::testing::PrintToString(engravers_in(soak));
    const std::string said = service.stop();
    EXPECT_NE(said.find("served "), std::string::npos) << said;
    EXPECT_TRUE(eventually([&] { return engravers_in(directory()).empty(); }, 30))
        << ::testing::PrintToString(engravers_in(directory()));
}

}  // namespace
