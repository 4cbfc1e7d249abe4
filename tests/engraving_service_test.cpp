// The engraving service with the real LilyPond: each test starts its own `stavewright-engrave --serve` under
// an XDG_RUNTIME_DIR of its own. The footer through the service gives what it gives without one (messages,
// log, outcome, kept files, page images and MIDI bytes); a crashing score fails alone; a service that is not
// there, not ours, of another LilyPond or that answers wrongly leaves the footer to engrave by itself.

#include "engraving_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.hpp"
#include "lilypond.hpp"
#include "stavewright/stavewright.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace sw = stavewright;
using testing_support::read_file;

/// `stavewright-engrave --serve` started for the test, its messages kept in a file.
class running_service {
  public:
    running_service(const fs::path& messages, const std::vector<std::string>& extra = {})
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
        if (posix_spawn(&pid_, ENGRAVER_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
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

    /// What one engraving of a score left: the footer's complaint, standard error, the log and the files.
    struct engraving {
        std::string complaint;
        std::string messages;
        std::string log;
        bool pdf = false;
        std::string midi;
        std::vector<std::string> pages;
    };

    /// Writes the score with `write` in `where` and has the footer engrave it.
    engraving engrave_in(const fs::path& where, const std::string& base, const std::function<void()>& write) {
        fs::create_directories(where);
        fs::current_path(where);
        engraving result;
        {
            testing_support::captured_stderr err(directory() / "stderr.txt");
            write();
            result.complaint = footer_error();
            result.messages = err.text();
        }
        result.log = read_file(base + ".log");
        result.pdf = fs::exists(base + ".pdf");
        if (fs::exists(base + ".midi")) result.midi = read_file(base + ".midi");
        if (result.pdf && read_file(base + ".pdf") != "the PDF of yesterday")
            result.pages = page_images(fs::absolute(base + ".pdf"));
        EXPECT_TRUE(testing_support::files_starting_with(".", "temp_").empty());
        fs::current_path(directory());
        return result;
    }

  private:
    fs::path runtime_;
    std::optional<testing_support::scoped_environment> runtime_variable_;
    sw::lilypond::lily_version installed_;
};

void little_score(const std::string& title) {
    sw::header(title);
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

// A line of the program's own that LilyPond rejects.
void rejected_score(const std::string& title) {
    sw::header(title);
    sw::staff_header();
    sw::note(62, "4");
    sw::score_file() << "  \\undefinedCommand\n";
    sw::note(64, "4");
    sw::end_of_staff();
}

TEST_F(engraving_service, the_footer_through_the_service_gives_what_it_gives_alone) {
    running_service service(directory() / "service.txt");
    ASSERT_TRUE(service.ready(installed())) << service.stop();
    struct score_case {
        std::string title;
        std::string base;
        void (*write)(const std::string&);
    };
    // The crash comes first: the service goes on with the others.
    const std::vector<score_case> cases{
        {"Touching voices", "Touching_voices", testing_support::write_crashing_score},
        {"Rejected", "Rejected", rejected_score},
        {"Little Sonata", "Little_Sonata", little_score}};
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
        EXPECT_EQ(served.complaint, alone.complaint);
        EXPECT_EQ(served.complaint.empty(), c.base == "Little_Sonata") << served.complaint;
        EXPECT_EQ(served.messages, alone.messages);
        EXPECT_EQ(served.log, alone.log);
        EXPECT_EQ(served.pdf, alone.pdf);
        EXPECT_TRUE(served.midi == alone.midi) << "the MIDI files differ";
        EXPECT_TRUE(served.pages == alone.pages) << "the page images differ";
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
    EXPECT_NE(said.find("served 3 scores"), std::string::npos) << said;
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

}  // namespace
