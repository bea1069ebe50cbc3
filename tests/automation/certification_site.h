#pragma once
// The certification service and its TAXISnet pages on 127.0.0.1, for runs in
// real headless Chromium: the fixture pages of tests/fixtures/sites/certification
// and the routes a static page cannot give (the start page that sets the session
// cookie, the downloads of the certified PDF).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/timeouts.h"
#include "automation/pelora_certification_job.h"
#include "fixture_server.h"

namespace pelora::test {

class CertificationSite {
public:
    CertificationSite();

    // The query string that "/start/" hands to the pages (see certification/flow.js).
    void set_scenario(const std::string& query);
    ServiceEndpoints endpoints() const { return server_.endpoints(); }
    std::string url(const std::string& path) const { return server_.url(path); }
    // How many certified PDFs the site has handed out (any route).
    int downloads_served() const { return downloads_served_.load(); }
    // The certified PDF is answered this long after it was asked for.
    void set_download_delay(std::chrono::milliseconds delay) { download_delay_ms_ = delay.count(); }

private:
    mutable std::mutex mutex_;
    std::string scenario_;
    std::atomic<int> downloads_served_{0};
    std::atomic<long long> download_delay_ms_{0};
    FixtureServer server_;
};

// Time limits for a whole run against the fixture site: short, but long enough
// for a loaded machine to load each page.
Timeouts run_timeouts();
// Settings of a run against the site in headless Chromium.
CertificationRunSettings run_settings(const CertificationSite& site);
// The PDF that the site hands out as the certified one.
std::filesystem::path certified_fixture_pdf();

}  // namespace pelora::test
