#pragma once
// The fee service of the local services (practice/sites/eparavolo), with the
// behaviour of each test set through a config that the pages read before their
// scripts run (window.PAGE_CONFIG), and an agency copy that may be no PDF.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "fixture_server.h"

namespace pelora::test {

class EParavoloSite {
public:
    EParavoloSite();

    // Replaces the config the pages read: welcomeLayerMs, listDelayMs, rerenderMs,
    // unstableList, lookupDelayMs, userSubmitMs (-1: nobody submits),
    // confirmDelayMs, issuedDelayMs, agency ("pdf" or "text").
    void configure(nlohmann::json config);
    // All delays zero, the user submitting at once, a PDF agency copy.
    static nlohmann::json zero_delays();

    FixtureServer& server() { return server_; }
    // The address of one of the service's pages ("create.htm").
    std::string page(const std::string& name) const;

private:
    std::string config_script() const;
    std::string agency_mode() const;

    mutable std::mutex mutex_;
    nlohmann::json config_ = nlohmann::json::object();
    FixtureServer server_;
};

// Bytes of a small PDF, as the agency copy is served.
std::string agency_pdf_bytes();

}  // namespace pelora::test
