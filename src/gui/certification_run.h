#pragma once
// The window's side of a certification run, apart from the controls: the
// product's job, the worker that runs it, and what a close of the window during
// a run leaves behind (nothing: files removed, kept sessions quit).
#include <memory>
#include <mutex>

#include "app/browser_session.h"
#include "automation/candidate_portal.h"
#include "automation/certification_job.h"
#include "automation/pelora_certification_job.h"
#include "gui/background_worker.h"
#include "gui/certification_events.h"

namespace pelora {

// Whether results may still be delivered to the window. The worker delivers
// and the window closes under the same lock, so a result is either shown or
// its browser quit, never dropped with the browser left open.
struct CertificationDelivery {
    std::mutex mutex;
    bool window_closed = false;
};

// The product's job: a PeloraAutomation with the program's settings, and the
// portal from `portal_factory` when there is one.
std::unique_ptr<CertificationJob> make_certification_job(CertificationRequest request,
                                                         const CertificationRunSettings& settings,
                                                         const CandidatePortalFactory& portal_factory);

// Starts the worker: it quits `old_session` first, runs the job and delivers
// "complete" or "error" to `events`.
WorkerHandle start_certification_worker(std::shared_ptr<CertificationEventQueue> events,
                                        std::shared_ptr<CertificationDelivery> delivery,
                                        std::shared_ptr<CertificationJob> job, BrowserSessionPtr old_session);

// GUI thread, when the window closes: no more deliveries; every browser session
// waiting in `events` is quit and every waiting question answered with none;
// the running job, if any, removes its files at once.
void abandon_certification(CertificationEventQueue& events, CertificationDelivery& delivery,
                           const std::weak_ptr<CertificationJob>& running_job);

}  // namespace pelora
