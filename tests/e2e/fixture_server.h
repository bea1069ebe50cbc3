#pragma once
// The program's local copy of the services (practice/practice_server.h) with
// what only tests need: the test pages of tests/fixtures/sites (toolkit and
// client pages, the portal's setup page), "/delay/<ms>" (an answer after that
// many milliseconds, at most 9999), any routes a test adds, and a portal
// TAXISnet page that accepts any sign-in.
#include <functional>
#include <string>

#include "app/product_config.h"
#include "practice/practice_server.h"

namespace httplib {
class Server;
}

namespace pelora::test {

class FixtureServer {
public:
    // `extra_routes` adds handlers (slow pages, downloads) before the services' own.
    explicit FixtureServer(const std::function<void(httplib::Server&)>& extra_routes = {});

    int port() const { return services_.port(); }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string url(const std::string& path) const { return services_.url(path); }
    // Every service pointed at this server over plain http.
    ServiceEndpoints endpoints() const { return services_.endpoints(); }
    practice::PracticeServer& services() { return services_; }
    const practice::PracticeServer& services() const { return services_; }

private:
    practice::PracticeServer services_;
};

// The folder of the test-only pages.
std::string fixture_sites_directory();

}  // namespace pelora::test
