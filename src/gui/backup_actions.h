#pragma once
// Password-protected profile backups in the window: the export and import
// buttons, the password questions, the start of a backup job on a background
// thread, and `database_events`, the job's queue, drained every 120 ms on the
// GUI thread. A progress bar and "Ακύρωση" show while a job runs; a cancelled
// import changes nothing (it is one transaction) and a cancelled export
// leaves no file.
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/background_worker.h"
#include "gui/backup_jobs.h"

class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace pelora {

class DialogService;
class EncryptedProfileDatabase;
class PeloraHelperApp;

inline constexpr int DATABASE_EVENT_INTERVAL_MS = 120;

class BackupActions : public QObject {
    Q_OBJECT
public:
    BackupActions(std::shared_ptr<const EncryptedProfileDatabase> database, DialogService& dialogs,
                  PeloraHelperApp& window);

    // Creates the buttons, the progress bar and the cancel button; the window places them.
    void build(QWidget* parent);
    QPushButton* export_button() const { return export_button_; }
    QPushButton* import_button() const { return import_button_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    QPushButton* cancel_button() const { return cancel_button_; }

    // The backup password, or nothing (cancelled, too short or, with
    // `confirm`, typed differently the second time).
    std::optional<std::string> _ask_backup_password(bool confirm);
    void _export_profile_backup();
    void _import_profile_backup();
    void _process_database_events();
    // Export needs a stored profile; neither button while a job runs.
    void update_buttons();
    // A job is under way.
    bool busy() const { return busy_; }
    // The job under way for the close question ("εξαγωγή αντιγράφου προφίλ"), or empty.
    QString running_job_name() const;
    // The window is closing: a job is asked to stop; an export already
    // writing its file is given a moment to finish it (or remove it).
    void abandon();
    // The number of stored profiles as last counted.
    void set_profile_total(std::int64_t total);

Q_SIGNALS:
    // A job starts (with its status line) or has ended.
    void busy_changed(bool busy, const QString& status);
    // An import has ended well: the default profile it recorded.
    void imported(const std::optional<std::string>& default_profile_id);

private:
    template <class Job>
    void start_job(const char* failure_title, const QString& status, Job job);
    void handle(DatabaseEvent& event);
    void show_progress(const BackupProgress& progress);
    void cancel_job();
    void set_busy(bool busy, const QString& status);

    std::shared_ptr<const EncryptedProfileDatabase> database_;
    DialogService& dialogs_;
    PeloraHelperApp& window_;
    std::shared_ptr<DatabaseEventQueue> database_events_ = std::make_shared<DatabaseEventQueue>();
    CancelFlag cancel_;
    std::optional<WorkerHandle> worker_;
    bool busy_ = false;
    bool exporting_ = false;
    std::int64_t profile_total_ = 0;
    QTimer* timer_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace pelora
