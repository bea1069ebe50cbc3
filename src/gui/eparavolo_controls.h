#pragma once
// The window's e-Paravolo side: the "Έκδοση e-Παραβόλου…" button, the checks
// and questions before a run, the run's worker and its event queue, and the
// completion dialog. The window owns it; everything here runs on the GUI
// thread except the worker, which shares only the queue, the job and the old
// browser session it closes.
#include <QObject>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/browser_session.h"
#include "app/ui_prompt.h"
#include "app/worker_event.h"
#include "eparavolo/eparavolo_job.h"
#include "eparavolo/eparavolo_profile.h"
#include "gui/background_worker.h"
#include "gui/job_worker.h"

class QPushButton;
class QTimer;
class QWidget;

namespace pelora {

class PeloraHelperApp;

using EParavoloFailure = JobFailure;
//   "status"    std::string        a status line
//   "complete"  EParavoloResult    the run has ended with a result
//   "error"     EParavoloFailure   the run has failed or was cancelled
using EParavoloEvent = WorkerEvent<std::string, EParavoloResult, EParavoloFailure>;
using EParavoloEventQueue = EventQueue<EParavoloEvent>;

class EParavoloControls : public QObject {
    Q_OBJECT
public:
    // The selected profile's person, as the profile holds it; nothing when no profile is
    // selected. The window gives the profile panel's selected profile; tests give their own.
    using PersonLookup = std::function<std::optional<EParavoloProfile>()>;
    // Shows the completion question; "print_agency", "pay_card" or nothing.
    using CompletionDialog = std::function<std::optional<std::string>(QWidget*, const UiPrompt&)>;

    EParavoloControls(PeloraHelperApp& window, EParavoloJobFactory job_factory, PersonLookup person_lookup,
                      std::shared_ptr<JobDelivery> delivery);

    void build(QWidget* parent);
    QPushButton* eparavolo_button() const { return eparavolo_button_; }

    void set_person_lookup(PersonLookup lookup) { person_lookup_ = std::move(lookup); }
    void set_completion_dialog(CompletionDialog dialog) { completion_dialog_ = std::move(dialog); }

    // A fee run is under way.
    bool running() const { return worker_ && worker_->running(); }

    // Enabled exactly when a profile is selected, filling in is on and no run is
    // under way. Does nothing before the button exists.
    void _update_eparavolo_button(bool fill_on, bool profile_selected);

    // The button's handler: checks, the code question, the confirmation, the worker.
    void _start_eparavolo();
    // Drains the queue; re-armed every 100 ms.
    void _process_eparavolo_events();
    // The last question of a fee run ("print_agency" or "pay_card").
    std::optional<std::string> _ask_eparavolo_completion(const UiPrompt& request);

    // The window is closing (its JobDelivery closed): a run's browser and
    // driver are ended now, as the program ends without waiting for the
    // worker, and results still waiting are quit.
    void abandon();
    // The user stops the run under way, if any: it ends soon and keeps its browser open.
    void request_stop();

private:
    void handle_event(EParavoloEvent& event);
    void handle_complete(EParavoloResult& result);
    void handle_failure(EParavoloFailure& failure);
    void job_ended(const BrowserSessionPtr& session);

    PeloraHelperApp& window_;
    EParavoloJobFactory job_factory_;
    PersonLookup person_lookup_;
    CompletionDialog completion_dialog_;
    std::shared_ptr<JobDelivery> delivery_;

    std::shared_ptr<EParavoloEventQueue> events_;
    std::optional<WorkerHandle> worker_;
    std::shared_ptr<EParavoloJob> job_;  // the running job, for abandon
    QTimer* events_timer_ = nullptr;
    QPushButton* eparavolo_button_ = nullptr;
};

}  // namespace pelora
