#include "fixture_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace pelora::test {

std::string fixture_sites_directory() { return PELORA_FIXTURE_SITES_DIR; }

FixtureServer::FixtureServer(const std::function<void(httplib::Server&)>& extra_routes)
    : services_([&extra_routes](httplib::Server& server) {
          server.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
          server.set_file_extension_and_mimetype_mapping("pdf", "application/pdf");
          // "/delay/<ms>": an empty answer after that many milliseconds (under 10 s),
          // for pages whose loading must take a while.
          server.Get(R"(/delay/(\d{1,4}))", [](const httplib::Request& request, httplib::Response& response) {
              std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1].str())));
              response.set_content("", "text/plain");
          });
          if (extra_routes) extra_routes(server);
          // Files here come first; whatever is not here falls through to the services.
          if (!server.set_mount_point("/", fixture_sites_directory())) {
              throw std::runtime_error("fixture sites missing: " + fixture_sites_directory());
          }
      }) {
    services_.set_strict_portal_sign_in(false);
}

}  // namespace pelora::test
