/*
 * Builds the automation object that a certification job runs, from the request, the settings and
 * the portal.
 */
#include "automation/pelora_certification_job.h"

#include <utility>

namespace pelora {

// The request comes by value and its members are moved on; the settings are copied, so the caller
// can use them for another job.
PeloraCertificationJob::PeloraCertificationJob(CertificationRequest request,
                                               const CertificationRunSettings& settings,
                                               std::unique_ptr<CandidatePortal> portal)
    : automation_(std::move(request.pdf_path), std::move(request.username), std::move(request.password),
                  request.fill_credentials, std::move(request.browser_name), std::move(request.status),
                  std::move(request.prompt), settings.endpoints, settings.timeouts,
                  settings.launch_settings) {
    // Assigned afterwards because the automation's constructor takes no portal.
    automation_.candidate_portal = std::move(portal);
}

}  // namespace pelora
