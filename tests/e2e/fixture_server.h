#pragma once
// A small web server on 127.0.0.1 that serves the fixture sites
// (tests/fixtures/sites) and any routes a test adds, on a free port.
// "/delay/<ms>" answers after that many milliseconds (at most 9999).
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/product_config.h"

namespace httplib {
class Server;
}

namespace pelora::test {

class FixtureServer {
public:
    // `extra_routes` adds handlers (slow pages, downloads) before the server starts.
    explicit FixtureServer(const std::function<void(httplib::Server&)>& extra_routes = {});
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string url(const std::string& path) const;
    // Every service pointed at this server over plain http.
    ServiceEndpoints endpoints() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// The folder of the fixture sites.
std::string fixture_sites_directory();

}  // namespace pelora::test
