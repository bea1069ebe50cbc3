#pragma once
// The window's main event queue: what the certification worker reports, and the
// questions of every worker.
//
//   "status"    std::string                      a status line
//   "prompt"    std::shared_ptr<UiPrompt>        a question that blocks its worker
//   "complete"  AutomationResult                 the certification has returned
//   "error"     CertificationFailure             the certification has failed
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app/browser_session.h"
#include "app/ui_prompt.h"
#include "app/worker_event.h"
#include "automation/automation_result.h"
#include "gui/job_worker.h"

namespace pelora {

using CertificationFailure = JobFailure;

using CertificationEvent =
    WorkerEvent<std::string, std::shared_ptr<UiPrompt>, AutomationResult, CertificationFailure>;
using CertificationEventQueue = EventQueue<CertificationEvent>;

}  // namespace pelora
