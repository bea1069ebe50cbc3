#pragma once
// The window's certification side: the button "Ψηφιακή Βεβαίωση (Pelora)" and
// the start of a run, the run's worker and its queue `events` (which also
// carries every worker's questions to the window), the result and the failure,
// the newest certified PDF and the folder menu "Φάκελοι PDF ▼".
//
// Everything here runs on the GUI thread except the worker, which shares only
// the queue, the questions it asks, its job and the old browser session it quits.
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/worker_callbacks.h"
#include "automation/candidate_portal.h"
#include "automation/certification_job.h"
#include "automation/pelora_certification_job.h"
#include "gui/background_worker.h"
#include "gui/certification_events.h"
#include "gui/job_worker.h"

class QPushButton;
class QTimer;
class QWidget;

namespace pelora {

class PeloraHelperApp;
class ProfilePanel;

// The product's job: a PeloraAutomation with the program's settings, and the
// portal from `portal_factory` when there is one.
std::unique_ptr<CertificationJob> make_certification_job(CertificationRequest request,
                                                         const CertificationRunSettings& settings,
                                                         const CandidatePortalFactory& portal_factory);

class CertificationControls : public QObject {
    Q_OBJECT
public:
    CertificationControls(PeloraHelperApp& window, ProfilePanel& profiles,
                          CertificationJobFactory job_factory, std::shared_ptr<JobDelivery> delivery);

    // Creates the certification button and the folder menu button as children
    // of `parent`; the window places them.
    void build(QWidget* parent);
    QPushButton* start_button() const { return start_button_; }
    QPushButton* folders_button() const { return folders_button_; }

    // A certification is under way.
    bool running() const { return worker_ && worker_->running(); }

    // Starts a certification of the chosen PDF; returns at once. Nothing while one runs.
    void _start();
    // Drains `events`; re-armed every 100 ms. A question shown here is modal.
    void _process_events();
    // The question channel handed to every worker (see prompt_channel.h).
    PromptCallback prompt_callback() const;

    // The newest certified PDF known to the window.
    const std::optional<std::filesystem::path>& last_verified_pdf() const { return last_verified_pdf_; }

    // --- the folder menu ---------------------------------------------------------------
    bool _open_folder(const std::filesystem::path& folder, bool create);
    void _open_source_pdf_folder();
    void _open_verified_pdf_folder();
    void _open_generated_document_folder();

    // The window is closing (its JobDelivery closed): waiting results are
    // quit, waiting questions answered with nothing, and a run under way
    // removes its files at once.
    void abandon();
    // The user stops the run under way, if any: it ends soon and keeps its browser open.
    void request_stop();

private:
    void handle_event(CertificationEvent& event);
    void handle_complete(AutomationResult& result);
    void handle_failure(JobFailure& failure);

    PeloraHelperApp& window_;
    ProfilePanel& profiles_;
    CertificationJobFactory job_factory_;
    std::shared_ptr<JobDelivery> delivery_;
    std::shared_ptr<CertificationEventQueue> events_ = std::make_shared<CertificationEventQueue>();
    std::optional<WorkerHandle> worker_;
    std::weak_ptr<CertificationJob> running_job_;  // owned by the worker
    std::optional<std::filesystem::path> last_verified_pdf_;
    QTimer* events_timer_ = nullptr;
    QPushButton* start_button_ = nullptr;
    QPushButton* folders_button_ = nullptr;
};

}  // namespace pelora
