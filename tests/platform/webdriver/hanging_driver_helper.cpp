// A driver whose browser hangs at start: it announces its port like
// chromedriver, answers /status as ready, starts a "browser" child in its own
// process group and never answers POST /session. Writes the child's id and its
// TMPDIR, one a line, to the file named by its first argument.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t browser = fork();
    if (browser == 0) {
        execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        _exit(127);
    }
    const char* temporary = std::getenv("TMPDIR");
    std::ofstream(argv[1]) << browser << '\n' << (temporary ? temporary : "") << '\n';

    httplib::Server server;
    server.Get("/status", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"value":{"ready":true,"message":"ready"}})", "application/json");
    });
    server.Post("/session", [](const httplib::Request&, httplib::Response&) {
        std::this_thread::sleep_for(std::chrono::minutes(10));
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("Hanging driver was started successfully on port %d.\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
