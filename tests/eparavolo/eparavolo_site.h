#pragma once
// The fee service of the local services (practice/sites/eparavolo), with the
// behaviour of each test set through a config that the pages read before their
// scripts run (window.PAGE_CONFIG), and an agency copy that may be no PDF.
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "fixture_server.h"

namespace pelora::test {

class EParavoloSite {
public:
    EParavoloSite();

    // Replaces the config the pages read: welcomeLayerMs, listDelayMs, rerenderMs,
    // unstableList, lookupDelayMs, userSubmitMs (-1: nobody submits),
    // confirmDelayMs, issuedDelayMs, agency ("pdf" or "text"), finalPost (the
    // final submission is a form post to "final-submit").
    void configure(nlohmann::json config);
    // All delays zero, the user submitting at once, a PDF agency copy.
    static nlohmann::json zero_delays();

    // The bytes of the agency copy in place of the small blank PDF; `before_answer`
    // runs when the browser asks for it, and the answer then waits `delay`.
    void set_agency_copy(std::string pdf, std::function<void()> before_answer = {},
                         std::chrono::milliseconds delay = {});

    // The post of the final submission runs `on_post` and answers `delay` later.
    void set_final_submission(std::function<void()> on_post, std::chrono::milliseconds delay);
    // How many final submissions were posted.
    int final_submissions() const;

    FixtureServer& server() { return server_; }
    // The address of one of the service's pages ("create.htm").
    std::string page(const std::string& name) const;

private:
    std::string config_script() const;
    std::string agency_mode() const;
    // The agency copy's bytes and what precedes the answer; empty: the blank PDF.
    std::pair<std::string, std::function<void()>> agency_copy() const;

    mutable std::mutex mutex_;
    nlohmann::json config_ = nlohmann::json::object();
    std::string agency_pdf_;
    std::function<void()> before_agency_answer_;
    std::chrono::milliseconds agency_delay_{0};
    std::function<void()> on_final_post_;
    std::chrono::milliseconds final_post_delay_{0};
    int final_submissions_ = 0;
    FixtureServer server_;
};

// The payment code that the issued page shows.
inline constexpr const char* ISSUED_FEE_CODE = "123456789012345678901";
// Bytes of a small PDF that names the payment code, as the agency copy is served.
std::string agency_pdf_bytes();

}  // namespace pelora::test
