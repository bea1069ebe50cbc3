#pragma once
// The certification run as the window starts it. PeloraAutomation is the real
// job; tests of the window give a scripted one through the factory.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/browser_session.h"
#include "app/worker_callbacks.h"
#include "automation/automation_result.h"
#include "platform/secret_string.h"

namespace pelora {

struct CertificationRequest {
    std::filesystem::path pdf_path;  // already accepted by validate_pdf
    std::string username;
    SecretString password;
    bool fill_credentials = true;
    std::string browser_name;  // one of SUPPORTED_BROWSERS
    StatusCallback status;
    PromptCallback prompt;
};

class CertificationJob {
public:
    virtual ~CertificationJob() = default;
    // Runs on the worker thread: returns the result or throws.
    virtual AutomationResult run() = 0;
    // The browser session from the moment the browser has been opened; none before.
    virtual BrowserSessionPtr browser_session() const = 0;
    // Any thread, when the program ends during the run: removes at once what the
    // run keeps on disk for itself. The run itself is not waited for.
    virtual void abandon() {}
    // Any thread, when the user stops the run: the run ends soon with
    // RunStoppedError and hands its browser over, still open.
    virtual void request_stop() {}
};

using CertificationJobFactory = std::function<std::unique_ptr<CertificationJob>(CertificationRequest)>;

}  // namespace pelora
