#pragma once
// The product's certification job: a PeloraAutomation built from what the
// window hands over, with the service addresses, time limits and browser
// settings of this program and the portal for the upload to the candidate.
#include <memory>

#include "app/product_config.h"
#include "app/timeouts.h"
#include "automation/candidate_portal.h"
#include "automation/certification_job.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/browser_options.h"

namespace pelora {

struct CertificationRunSettings {
    ServiceEndpoints endpoints = default_service_endpoints();
    Timeouts timeouts{};
    BrowserLaunchSettings launch_settings{};
};

class PeloraCertificationJob final : public CertificationJob {
public:
    // Takes the request's credentials over; `portal` may be empty.
    PeloraCertificationJob(CertificationRequest request, const CertificationRunSettings& settings,
                           std::unique_ptr<CandidatePortal> portal);

    AutomationResult run() override { return automation_.run(); }
    BrowserSessionPtr browser_session() const override { return automation_.driver; }
    void abandon() override { automation_.abandon(); }
    void request_stop() override { automation_.request_stop(); }

    PeloraAutomation& automation() { return automation_; }

private:
    PeloraAutomation automation_;
};

}  // namespace pelora
