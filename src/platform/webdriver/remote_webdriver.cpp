#include "platform/webdriver/remote_webdriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/path_text.h"
#include "platform/secure_memory.h"
#include "platform/webdriver/private_directory.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* WORK_DIRECTORY_PREFIX = "pelora-webdriver-";

// The "value" of a W3C reply; an error reply (HTTP status 400 and above) becomes
// its typed error. A successful reply whose value merely has an "error" member,
// such as a page script's own report, is a result like any other.
// `withhold_message`: the request carried typed text, which drivers may repeat
// in their message ("File not found : <text>"); only the error code is kept.
Json unwrap(const HttpJsonClient::Response& response, bool withhold_message = false) {
    Json value =
        response.body.is_object() && response.body.contains("value") ? response.body["value"] : Json();
    if (response.status < 400) return value;
    if (value.is_object() && value.contains("error") && value["error"].is_string()) {
        std::string message = value.contains("message") && value["message"].is_string()
                                  ? value["message"].get<std::string>()
                                  : std::string();
        const std::string code = value["error"].get<std::string>();
        if (withhold_message) {
            secure_wipe(message);
            wipe_json_strings(value);
            message = "the driver's message is withheld, as it may repeat the typed text";
        }
        throw_webdriver_error(code, message);
    }
    throw WebDriverError("unknown error", "HTTP " + std::to_string(response.status));
}

std::string string_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path inner = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path outer = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

Json webdriver_locator(By by, const std::string& selector) {
    switch (by) {
        case By::css:
            return Json{{"using", "css selector"}, {"value", selector}};
        case By::xpath:
            return Json{{"using", "xpath"}, {"value", selector}};
        case By::id:
            break;
    }
    std::string css = "[id=\"";
    for (const char c : selector) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            css += '\\';
            css += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%x ", byte);
            css += escaped;
        } else {
            css += c;
        }
    }
    css += "\"]";
    return Json{{"using", "css selector"}, {"value", css}};
}

RemoteWebDriver::RemoteWebDriver(const DriverLaunch& launch, fs::path work_directory)
    : launch_(launch), work_directory_(std::move(work_directory)) {}

std::shared_ptr<RemoteWebDriver> RemoteWebDriver::start(const DriverLaunch& launch,
                                                        const Json& capabilities) {
    fs::path executable = launch.driver_executable;
    if (executable.empty()) {
        const auto found = find_executable_on_path(launch.driver_name);
        if (!found) throw DriverStartError(launch.driver_name + " was not found on PATH");
        executable = *found;
    } else if (!fs::is_regular_file(executable)) {
        throw DriverStartError(path_to_utf8(executable) + " does not exist");
    }

    // Working folders of runs whose program was ended before it could clean up.
    remove_abandoned_private_directories(fs::temp_directory_path(), WORK_DIRECTORY_PREFIX);
    std::shared_ptr<RemoteWebDriver> session(new RemoteWebDriver(
        launch, create_private_directory(fs::temp_directory_path(), WORK_DIRECTORY_PREFIX)));
    session->work_claim_ = FolderClaim(session->work_directory_);
    try {
        const auto deadline = std::chrono::steady_clock::now() + launch.startup_limit;
        session->driver_ = std::make_unique<DriverProcess>(executable, std::vector<std::string>{"--port=0"},
                                                           session->work_directory_ / "driver.log",
                                                           launch.startup_limit, session->work_directory_);
        session->http_ =
            std::make_unique<HttpJsonClient>("http://127.0.0.1:" + std::to_string(session->driver_->port()));
        while (true) {
            try {
                const Json status = unwrap(session->http_->request("GET", "/status", nullptr, 5s));
                if (status.is_object() && status.value("ready", false)) break;
            } catch (const DriverConnectionError&) {
            }
            if (std::chrono::steady_clock::now() >= deadline || !session->driver_->running()) {
                throw DriverStartError(launch.driver_name + " did not become ready");
            }
            std::this_thread::sleep_for(50ms);
        }
        const auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
        try {
            session->create_session(capabilities, std::max(left, Duration(5000)));
        } catch (const DriverConnectionError& failure) {
            // A browser that hangs at start, or a driver that never answers: the
            // start failed, whatever the transport says.
            throw DriverStartError(launch.driver_name + " did not create the session: " + failure.what(),
                                   true);
        }
    } catch (...) {
        session->quit_ = true;
        session->end_processes_and_files();
        throw;
    }
    return session;
}

void RemoteWebDriver::create_session(const Json& capabilities, Duration limit) {
    const Json body{{"capabilities", Json{{"alwaysMatch", capabilities}}}};
    const Json value = unwrap(http_->request("POST", "/session", &body, limit));
    session_id_ = value.is_object() ? string_member(value, "sessionId") : std::string();
    if (session_id_.empty()) throw DriverStartError("the driver returned no session");
    if (value.contains("capabilities") && value["capabilities"].is_object())
        capabilities_ = value["capabilities"];

    for (const auto& [key, item] : capabilities_.items()) {
        const std::string suffix = ":processID";
        if (key.size() > suffix.size() && key.ends_with(suffix) && item.is_number_integer()) {
            browser_pid_ = item.get<long>();
        }
    }
    for (const char* vendor : {"chrome", "msedge"}) {
        const auto found = capabilities_.find(vendor);
        if (found != capabilities_.end() && found->is_object()) {
            const std::string folder = string_member(*found, "userDataDir");
            if (!folder.empty()) user_data_directory_ = path_from_utf8(folder);
        }
    }
    if (const std::string profile = string_member(capabilities_, "moz:profile"); !profile.empty()) {
        user_data_directory_ = path_from_utf8(profile);
    }
}

RemoteWebDriver::~RemoteWebDriver() {
    try {
        quit();
    } catch (...) {
    }
}

Duration RemoteWebDriver::command_limit() const {
    // A command may last as long as a page load or a script; past that (plus a
    // margin) the driver is taken for lost. An hour caps limits meant as "never".
    constexpr Duration cap = seconds(3600);
    return std::min(std::max(page_load_limit_, script_limit_), cap) + seconds(30);
}

namespace {

// Errors with which chromedriver answers a command when the browser went away in its middle.
bool may_mean_lost_browser(const WebDriverError& error) {
    if (error.code() == "no such window") return true;
    const std::string text = error.what();
    // A frame that went with its browser: chromedriver adds that it could not
    // reach the browser to check the window.
    if (error.code() == "target frame detached") return text.find("disconnected") != std::string::npos;
    if (error.code() != "unknown error") return false;
    for (const char* sign : {"not connected to DevTools", "chrome not reachable", "disconnected",
                             "session deleted", "target window already closed"}) {
        if (text.find(sign) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

void RemoteWebDriver::judge_failure() {
    try {
        throw;
    } catch (const SessionLostError&) {
        lost_ = true;
        throw;
    } catch (const WebDriverError& error) {
        // "no such window" is a lost session only when no window is left at all:
        // with another tab still open, the run's own tab alone was closed.
        if (!may_mean_lost_browser(error) || has_window_left()) throw;
        lost_ = true;
        throw SessionLostError(error.code(), error.what());
    }
}

bool RemoteWebDriver::has_window_left() {
    try {
        const Json handles = unwrap(
            http_->request("GET", "/session/" + session_id_ + "/window/handles", nullptr, seconds(10)));
        return handles.is_array() && !handles.empty();
    } catch (const SessionLostError&) {
        return false;
    } catch (const WebDriverError&) {
        return true;  // the driver still answers for the session: not known to be lost
    }
}

Json RemoteWebDriver::command(const std::string& method, const std::string& path, std::optional<Json> body) {
    if (quit_) throw DriverConnectionError("the browser session has ended");
    ++commands_;
    if (method == "POST" && !body) body = Json::object();
    try {
        return unwrap(http_->request(method, "/session/" + session_id_ + path, body ? &*body : nullptr,
                                     command_limit()));
    } catch (...) {
        judge_failure();
    }
}

void RemoteWebDriver::interrupt_commands(bool interrupted) {
    if (!http_) return;
    if (interrupted) {
        http_->hold();
    } else {
        http_->release();
    }
}

Json RemoteWebDriver::command_with_typed_text(const std::string& path, Json body) {
    if (quit_) throw DriverConnectionError("the browser session has ended");
    ++commands_;
    std::optional<HttpJsonClient::Response> response;
    try {
        response = http_->request("POST", "/session/" + session_id_ + path, &body, command_limit());
    } catch (...) {
        wipe_json_strings(body);
        judge_failure();
    }
    wipe_json_strings(body);
    try {
        Json value = unwrap(*response, true);
        wipe_json_strings(response->body);
        return value;
    } catch (...) {
        wipe_json_strings(response->body);
        judge_failure();
    }
}

void RemoteWebDriver::set_page_load_timeout(Duration limit) {
    command("POST", "/timeouts", Json{{"pageLoad", limit.count()}});
    page_load_limit_ = limit;
}

Duration RemoteWebDriver::script_timeout() {
    const Json value = command("GET", "/timeouts");
    if (value.is_object() && value.contains("script") && value["script"].is_number()) {
        return Duration(value["script"].get<long long>());
    }
    return Duration::max();  // null: scripts are never interrupted
}

void RemoteWebDriver::set_script_timeout(Duration limit) {
    // Duration::max() is how script_timeout() reads "never interrupted" (null).
    command("POST", "/timeouts", Json{{"script", limit == Duration::max() ? Json() : Json(limit.count())}});
    script_limit_ = limit;
}

void RemoteWebDriver::get(const std::string& url) { command("POST", "/url", Json{{"url", url}}); }

std::string RemoteWebDriver::current_url() {
    const Json value = command("GET", "/url");
    return value.is_string() ? value.get<std::string>() : std::string();
}

Json RemoteWebDriver::find(const std::string& scope, By by, const std::string& selector, bool all) {
    return command("POST", scope + (all ? "/elements" : "/element"), webdriver_locator(by, selector));
}

std::vector<WebElement> RemoteWebDriver::find_elements(By by, const std::string& selector) {
    return elements_from(find("", by, selector, true));
}

WebElement RemoteWebDriver::find_element(By by, const std::string& selector) {
    if (auto element = element_from(find("", by, selector, false))) return *element;
    throw NoSuchElementError("no element reference in the reply");
}

std::vector<WebElement> RemoteWebDriver::find_child_elements(const std::string& element_id, By by,
                                                             const std::string& selector) {
    return elements_from(find("/element/" + element_id, by, selector, true));
}

WebElement RemoteWebDriver::find_child_element(const std::string& element_id, By by,
                                               const std::string& selector) {
    if (auto element = element_from(find("/element/" + element_id, by, selector, false))) return *element;
    throw NoSuchElementError("no element reference in the reply");
}

bool RemoteWebDriver::element_displayed(const std::string& element_id) {
    return command("GET", "/element/" + element_id + "/displayed") == true;
}

bool RemoteWebDriver::element_enabled(const std::string& element_id) {
    return command("GET", "/element/" + element_id + "/enabled") == true;
}

bool RemoteWebDriver::element_selected(const std::string& element_id) {
    return command("GET", "/element/" + element_id + "/selected") == true;
}

std::string RemoteWebDriver::element_text(const std::string& element_id) {
    const Json value = command("GET", "/element/" + element_id + "/text");
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<std::string> RemoteWebDriver::element_attribute(const std::string& element_id,
                                                              const std::string& name) {
    const Json value = command("GET", "/element/" + element_id + "/attribute/" + name);
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

Json RemoteWebDriver::element_property(const std::string& element_id, const std::string& name) {
    return command("GET", "/element/" + element_id + "/property/" + name);
}

void RemoteWebDriver::element_click(const std::string& element_id) {
    command("POST", "/element/" + element_id + "/click");
}

void RemoteWebDriver::element_clear(const std::string& element_id) {
    command("POST", "/element/" + element_id + "/clear");
}

void RemoteWebDriver::element_send_keys(const std::string& element_id, std::string_view keys) {
    // Built member by member: the text is copied once, into the body that is wiped.
    Json body = Json::object();
    body["text"] = keys;
    command_with_typed_text("/element/" + element_id + "/value", std::move(body));
}

Json RemoteWebDriver::execute_script(const std::string& script, const Json& arguments) {
    return command("POST", "/execute/sync", Json{{"script", script}, {"args", arguments}});
}

Json RemoteWebDriver::execute_async_script(const std::string& script, const Json& arguments) {
    return command("POST", "/execute/async", Json{{"script", script}, {"args", arguments}});
}

Json RemoteWebDriver::execute_cdp_cmd(const std::string& command_name, const Json& parameters) {
    if (launch_.devtools_vendor.empty()) {
        throw WebDriverError("unsupported operation", "DevTools commands need Chrome or Microsoft Edge");
    }
    return command("POST", "/" + launch_.devtools_vendor + "/cdp/execute",
                   Json{{"cmd", command_name}, {"params", parameters}});
}

void RemoteWebDriver::quit() {
    // A command in flight (a hanging script, a page that never loads) holds the
    // session's connection until its own limit: it is interrupted, its caller
    // gets DriverConnectionError, and the session is closed on a new connection.
    // The driver may still be busy with that command, so it gets little time to
    // answer before the browser and the driver are ended by their processes.
    const bool interrupted = http_ && http_->interrupt();
    std::lock_guard lock(quit_mutex_);
    if (quit_) return;
    // A lost session has nothing left to close politely: its processes and files go below.
    if (http_ && !session_id_.empty() && !lost_) {
        try {
            HttpJsonClient closing(http_->base_url());
            closing.request("DELETE", "/session/" + session_id_, nullptr, interrupted ? 2s : 20s);
        } catch (const WebDriverError&) {
            // The driver is busy: the browser is ended by its process id below.
        } catch (const SessionLostError&) {
            // The driver is gone.
        }
    }
    quit_ = true;
    end_processes_and_files();
}

void RemoteWebDriver::end_processes_now(Duration grace) {
    if (!driver_) return;
    driver_->end_started_process(browser_pid_, grace);
    driver_->end_now(grace);
}

void RemoteWebDriver::end_processes_and_files() {
    // Only a browser that the driver started is ended: a browser id that has
    // since been given to another program is left alone.
    if (driver_) {
        driver_->end_started_process(browser_pid_, 3s);
        driver_->stop(3s);
    }
    work_claim_.release();
    // Only a folder the driver made in a temporary folder is ever removed. The
    // browser's temporary files live in the work folder (its TMPDIR) and go with it.
    std::vector<fs::path> folders;
    if (!user_data_directory_.empty() && (lies_inside(user_data_directory_, fs::temp_directory_path()) ||
                                          lies_inside(user_data_directory_, work_directory_))) {
        folders.push_back(user_data_directory_);
    }
    if (!work_directory_.empty()) folders.push_back(work_directory_);
    // On a busy machine a browser helper may still be writing its last files
    // while the first removal runs; a few more tries catch what it wrote.
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool left = false;
        for (const fs::path& folder : folders) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            left = left || fs::exists(folder, ignored);
        }
        if (!left) return;
        std::this_thread::sleep_for(200ms);
    }
}

}  // namespace pelora
