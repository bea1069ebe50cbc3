/*
 * Starts the headless Chromium sessions of the real-browser tests, acts on such a session from
 * outside as a person would, and reads /proc to tell which processes are alive. The settings flow
 * one way: the switches go into the launch settings, and those into each private browser window.
 * The dialog helpers take the driver address and session id from the session, then talk to the
 * driver over an HTTP client of their own. The shared server, download folder and browser live in
 * one lazily built object, which a googletest environment empties after the last test.
 */
#include "browser_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "isolated_home.h"
#include "platform/webdriver/http_json_client.h"
#include "platform/webdriver/remote_webdriver.h"

namespace pelora::test {
namespace fs = std::filesystem;

std::vector<std::string> test_browser_arguments() {
    return {"--headless=new",
            "--no-sandbox",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--window-size=1280,900"};
}

BrowserLaunchSettings test_launch_settings() {
    BrowserLaunchSettings settings;
    settings.extra_arguments = test_browser_arguments();
    return settings;
}

// Limits that are not set here keep the defaults of Timeouts.
Timeouts short_timeouts() {
    Timeouts limits;
    limits.default_timeout = seconds(1.5);
    limits.poll_interval = seconds(0.1);
    // Much longer than the other limits, so a slow page load is not mistaken for the failure a
    // test is provoking.
    limits.page_load = seconds(15);
    limits.transition_timeout = seconds(0.8);
    limits.transition_poll = seconds(0.1);
    limits.cookie_poll = seconds(0.05);
    limits.cookie_close = seconds(0.8);
    limits.cookie_after_intercept = seconds(0.5);
    return limits;
}

std::shared_ptr<WebDriver> start_test_browser(const fs::path& download_directory) {
    return start_private_browser("Chrome", download_directory, test_launch_settings());
}

namespace {

// Throws for any session that is not a RemoteWebDriver, a null one included. The reference stays
// valid only while the caller holds the session.
RemoteWebDriver& remote_of(const std::shared_ptr<BrowserSession>& session) {
    auto* remote = dynamic_cast<RemoteWebDriver*>(session.get());
    if (remote == nullptr) throw std::logic_error("a test of the person's actions needs a real session");
    return *remote;
}

}  // namespace

void close_browser_by_hand(const std::shared_ptr<BrowserSession>& session) {
    const long browser = remote_of(session).browser_process_id();
    // kill() reads 0 as the caller's own process group and -1 as every process it may signal, so
    // neither may get through. SIGTERM asks the browser to exit instead of cutting it off.
    if (browser <= 0) throw std::logic_error("the session names no browser process");
    ::kill(static_cast<pid_t>(browser), SIGTERM);
}

std::optional<std::string> wait_for_page_dialog(const std::shared_ptr<BrowserSession>& session,
                                                Duration limit) {
    RemoteWebDriver& remote = remote_of(session);
    HttpJsonClient person(remote.driver_address());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto reply =
            person.request("GET", "/session/" + remote.session_id() + "/alert/text", nullptr, seconds(10));
        // With no dialog open the driver answers with an error status, so an error here means "not
        // yet" and leads to another round, not to a failure.
        if (reply.status < 400 && reply.body.contains("value") && reply.body["value"].is_string())
            return reply.body["value"].get<std::string>();
        // Checked after the request, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void answer_page_dialog(const std::shared_ptr<BrowserSession>& session, bool accept) {
    RemoteWebDriver& remote = remote_of(session);
    HttpJsonClient person(remote.driver_address());
    // W3C commands sent by POST carry a JSON object even without parameters, hence the empty {}.
    const nlohmann::ordered_json body = nlohmann::ordered_json::object();
    const auto reply = person.request(
        "POST", "/session/" + remote.session_id() + (accept ? "/alert/accept" : "/alert/dismiss"), &body,
        seconds(10));
    // An answer with no dialog open ends here too, so wait for the dialog first.
    if (reply.status >= 400)
        throw std::runtime_error("the page dialog could not be answered: " + reply.body.dump());
}

namespace {

struct ProcessEntry {
    long pid = 0;
    long parent = 0;
    long group = 0;
};

// Every live (not zombie) process of this machine, from /proc.
std::vector<ProcessEntry> live_processes() {
    std::vector<ProcessEntry> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes; "self" or "meminfo" are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and this read; it is then left out.
        if (!std::getline(stat, line)) continue;
        // The command name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one. In "42 (a (b) c) S 1 42" the text after it gives
        // state S, parent 1, group 42.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        ProcessEntry process;
        fields >> state >> process.parent >> process.group;
        process.pid = std::stol(name);
        if (state != 'Z') found.push_back(process);
    }
    return found;
}

}  // namespace

std::vector<long> live_processes_in_group(long group) {
    std::vector<long> found;
    for (const ProcessEntry& process : live_processes()) {
        // The parent check also finds a direct child that has moved to a process group of its own.
        if (process.group == group || process.parent == group) found.push_back(process.pid);
    }
    return found;
}

std::vector<long> live_children(long parent) {
    std::vector<long> found;
    for (const ProcessEntry& process : live_processes()) {
        if (process.parent == parent) found.push_back(process.pid);
    }
    return found;
}

namespace {

struct Shared {
    std::optional<FixtureServer> server;
    std::optional<TemporaryDirectory> downloads;
    std::shared_ptr<WebDriver> driver;
};

// Built on first use, so it does not depend on the order in which globals are initialized.
Shared& shared() {
    static Shared instance;
    return instance;
}

// googletest takes ownership of the registered object and calls TearDown once the tests have run.
class SharedBrowserEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // The browser goes first, because it may still be using the server's pages and the
        // download folder.
        if (shared().driver) shared().driver->quit();
        shared().driver.reset();
        shared().server.reset();
        shared().downloads.reset();
    }
};

// Quits the shared browser at the end of every program that links this file.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new SharedBrowserEnvironment);

}  // namespace

FixtureServer& SharedBrowser::server() {
    if (!shared().server) shared().server.emplace();
    return *shared().server;
}

WebDriver& SharedBrowser::driver() {
    if (!shared().driver) {
        // The folder must exist before the browser starts. If the start throws, the driver stays
        // null and the next call begins again with a new folder.
        shared().downloads.emplace("e2e-downloads");
        shared().driver = start_test_browser(shared().downloads->path());
    }
    return *shared().driver;
}

}  // namespace pelora::test
