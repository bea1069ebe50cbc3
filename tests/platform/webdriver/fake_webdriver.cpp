// A stand-in WebDriver server: it starts like chromedriver (announces its port,
// answers /status), creates one session and answers the W3C commands with
// plain values, so that the client's handling of hung, crashed and odd
// drivers can be tested. The test chooses the faults in the capabilities of
// the new session, under "fake:faults":
//
//   "hang":       path suffix whose command never answers (the driver stays busy)
//   "hang_delete": true: ending the session waits behind a hung command, as real drivers do
//   "crash":      path suffix whose command ends the driver before it answers
//   "not_json":   path suffix answered with an HTML page
//   "bare_error": path suffix answered with HTTP 500 and no error member
//   "echo_typed_text": true: typed text is refused with a message that repeats it
//   "lost":       error code of every command ("invalid session id", "no such window"),
//                 as when the browser has been closed
//   "windows_left": with "lost": "no such window", how many other windows are open (default 0)
//   "glitches":   how many commands fail with "unknown error" before the rest are answered
//
// Element lookups find nothing.
//
// Two faults of the process itself are chosen on its command line, for tests
// that start it without a session: "--ignore-sigterm" (it does not end when
// asked) and "--zombie-children=N" (N child processes that end at once and are
// never collected, like a browser's helpers after a crash). A third,
// "--refuse-session=TEXT", refuses every new session with "session not
// created" and that message, as a driver does whose browser cannot start.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

std::mutex faults_mutex;
Json faults = Json::object();
std::atomic<bool> hung_command_running{false};

std::string fault_text(const char* name) {
    std::lock_guard lock(faults_mutex);
    const auto found = faults.find(name);
    return found != faults.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool fault_flag(const char* name) {
    std::lock_guard lock(faults_mutex);
    const auto found = faults.find(name);
    return found != faults.end() && found->is_boolean() && found->get<bool>();
}

bool matches(const std::string& path, const std::string& suffix) {
    return !suffix.empty() && path.ends_with(suffix);
}

void reply(httplib::Response& response, int status, const Json& value) {
    response.status = status;
    response.set_content(Json{{"value", value}}.dump(), "application/json; charset=utf-8");
}

void error_reply(httplib::Response& response, int status, const std::string& code,
                 const std::string& message) {
    reply(response, status, Json{{"error", code}, {"message", message}, {"stacktrace", ""}});
}

void start_zombies(int count) {
    for (int i = 0; i < count; ++i) {
        if (fork() == 0) _exit(0);
    }
}

Json new_session(const httplib::Request& request) {
    const Json body = Json::parse(request.body, nullptr, false);
    Json wanted = Json::object();
    if (body.is_object() && body.contains("capabilities") && body["capabilities"].contains("alwaysMatch"))
        wanted = body["capabilities"]["alwaysMatch"];
    {
        std::lock_guard lock(faults_mutex);
        if (wanted.contains("fake:faults")) faults = wanted["fake:faults"];
    }
    return Json{{"sessionId", "fake-session"},
                {"capabilities", Json{{"browserName", "chrome"}, {"browserVersion", "1.0"}}}};
}

int fault_number(const char* name) {
    std::lock_guard lock(faults_mutex);
    const auto found = faults.find(name);
    return found != faults.end() && found->is_number_integer() ? found->get<int>() : 0;
}

std::atomic<int> commands_answered{0};

void command(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    if (matches(path, fault_text("crash"))) _exit(3);
    if (const std::string lost = fault_text("lost"); !lost.empty() && request.method != "DELETE") {
        if (lost == "no such window" && path.ends_with("/window/handles")) {
            Json handles = Json::array();
            for (int i = 0; i < fault_number("windows_left"); ++i)
                handles.push_back("window-" + std::to_string(i));
            reply(response, 200, handles);
            return;
        }
        error_reply(response, 404, lost,
                    lost == "invalid session id"
                        ? "invalid session id: session deleted as the browser has closed the "
                          "connection"
                        : "no such window: target window already closed");
        return;
    }
    if (request.method != "DELETE" && commands_answered++ < fault_number("glitches")) {
        error_reply(response, 500, "unknown error", "a passing failure");
        return;
    }
    if (path.ends_with("/elements")) {
        reply(response, 200, Json::array());
        return;
    }
    if (path.ends_with("/element")) {
        error_reply(response, 404, "no such element", "no such element");
        return;
    }
    if (matches(path, fault_text("not_json"))) {
        response.status = 502;
        response.set_content("<html><body>Bad gateway</body></html>", "text/html");
        return;
    }
    if (matches(path, fault_text("bare_error"))) {
        response.status = 500;
        response.set_content("{}", "application/json");
        return;
    }
    if (matches(path, fault_text("hang"))) {
        hung_command_running = true;
        std::this_thread::sleep_for(600s);  // until the driver is ended
        return;
    }
    if (request.method == "DELETE" && path == "/session/fake-session") {
        if (fault_flag("hang_delete") && hung_command_running) std::this_thread::sleep_for(600s);
        reply(response, 200, nullptr);
        return;
    }
    if (request.method == "POST" && path.ends_with("/value") && fault_flag("echo_typed_text")) {
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string text =
            body.is_object() && body.contains("text") ? body["text"].get<std::string>() : "";
        error_reply(response, 400, "invalid argument", "File not found : " + text);
        return;
    }
    if (path.ends_with("/timeouts") && request.method == "GET") {
        reply(response, 200, Json{{"implicit", 0}, {"pageLoad", 300000}, {"script", 30000}});
        return;
    }
    if (path.ends_with("/url") && request.method == "GET") {
        reply(response, 200, "about:blank");
        return;
    }
    if (path.ends_with("/timeouts") || path.ends_with("/url") || path.ends_with("/execute/sync") ||
        path.ends_with("/value") || path.ends_with("/click")) {
        reply(response, 200, nullptr);
        return;
    }
    error_reply(response, 404, "unknown command", "unknown command: " + path);
}

}  // namespace

std::string session_refusal;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--refuse-session=")) session_refusal = argument.substr(17);
        if (argument == "--ignore-sigterm") signal(SIGTERM, SIG_IGN);
        if (argument.starts_with("--zombie-children=")) start_zombies(std::stoi(argument.substr(18)));
    }
    httplib::Server server;
    server.Get("/status", [](const httplib::Request&, httplib::Response& response) {
        reply(response, 200, Json{{"ready", true}, {"message", "ready"}});
    });
    server.Post("/session", [](const httplib::Request& request, httplib::Response& response) {
        if (!session_refusal.empty())
            return error_reply(response, 500, "session not created", session_refusal);
        reply(response, 200, new_session(request));
    });
    server.Get("/session/.*", command);
    server.Post("/session/.*", command);
    server.Delete("/session/.*", command);

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::printf("Fake WebDriver was started successfully on port %d.\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
