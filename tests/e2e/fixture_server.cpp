#include "fixture_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace pelora::test {

std::string fixture_sites_directory() { return PELORA_FIXTURE_SITES_DIR; }

FixtureServer::FixtureServer(const std::function<void(httplib::Server&)>& extra_routes)
    : server_(std::make_unique<httplib::Server>()) {
    server_->set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
    server_->set_file_extension_and_mimetype_mapping("pdf", "application/pdf");
    // "/delay/<ms>": an empty answer after that many milliseconds (under 10 s),
    // for pages whose loading must take a while.
    server_->Get(R"(/delay/(\d{1,4}))", [](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1].str())));
        response.set_content("", "text/plain");
    });
    if (extra_routes) extra_routes(*server_);
    if (!server_->set_mount_point("/", fixture_sites_directory())) {
        throw std::runtime_error("fixture sites missing: " + fixture_sites_directory());
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fixture server cannot bind to 127.0.0.1");
    // Requests that arrive before the loop runs wait in the listen queue.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FixtureServer::~FixtureServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FixtureServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

ServiceEndpoints FixtureServer::endpoints() const { return ServiceEndpoints::all_on("http", "127.0.0.1", port_); }

}  // namespace pelora::test
