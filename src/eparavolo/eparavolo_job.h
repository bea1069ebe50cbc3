#pragma once
// An e-fee run as the window starts it. EParavoloWorkflow is the real job;
// tests of the window give a scripted one through the factory.
#include <functional>
#include <memory>
#include <string>

#include "app/browser_session.h"
#include "app/worker_callbacks.h"
#include "eparavolo/eparavolo_profile.h"

namespace pelora {

struct EParavoloRequest {
    EParavoloProfile profile;
    std::string type_code;     // already accepted by normalize_paravolo_code; empty for the lists
    std::string browser_name;  // one of SUPPORTED_BROWSERS
    StatusCallback status;
    PromptCallback prompt;
};

class EParavoloJob {
public:
    virtual ~EParavoloJob() = default;
    // Runs on the worker thread: returns the result or throws (AutomationError,
    // EParavoloCancelled, a WebDriver error or a time-out).
    virtual EParavoloResult run() = 0;
    // The browser from the moment it has started; none before. Read by the
    // worker after a failure, on the same thread.
    virtual BrowserSessionPtr browser_session() const = 0;
    // From the GUI thread, when the window closes during the run: ends the
    // run's browser and its driver at once, so that none outlives the program.
    // The run then fails at its next step.
    virtual void end_browser_now() {}
    // Any thread, when the user stops the run: the run ends soon with
    // RunStoppedError and hands its browser over, still open.
    virtual void request_stop() {}
};

using EParavoloJobFactory = std::function<std::unique_ptr<EParavoloJob>(EParavoloRequest)>;

}  // namespace pelora
