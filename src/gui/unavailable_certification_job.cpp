/*
 * Supplies jobs that fail when run, not when created, so the caller meets the failure as an
 * ordinary AutomationError.
 */
#include "gui/unavailable_certification_job.h"

#include "app/errors.h"
#include "platform/secure_memory.h"

namespace pelora {
namespace {

class UnavailableCertificationJob : public CertificationJob {
public:
    AutomationResult run() override { throw AutomationError(CERTIFICATION_UNAVAILABLE_TEXT); }
    BrowserSessionPtr browser_session() const override { return nullptr; }
};

}  // namespace

CertificationJobFactory unavailable_certification_job_factory() {
    return [](CertificationRequest request) -> std::unique_ptr<CertificationJob> {
        // The request arrives by value; its password is not needed and is wiped before this copy
        // is destroyed.
        secure_wipe(request.password);
        return std::make_unique<UnavailableCertificationJob>();
    };
}

}  // namespace pelora
