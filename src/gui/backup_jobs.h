#pragma once
// The two backup jobs of the window, run on a background thread: export of
// every profile to a password-protected backup file, and import of one. They
// touch no widget and no window state: they get the database, the file, the
// password and (import) the mode and the noted default, and report only on
// their queue (`database_events`), exactly one final event each, preceded by
// progress events:
//
//   "large_export_ok"       BackupExported   file written, number of profiles
//   "large_import_ok"       BackupImported   imported, skipped, default to select
//   "large_database_error"  BackupFailed     dialog title and the Greek message
//   "progress"              BackupProgress   the phase, for the status line
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/worker_event.h"

namespace pelora {

class EncryptedProfileDatabase;

struct BackupExported {
    std::filesystem::path target;
    std::size_t count = 0;
};
struct BackupImported {
    std::size_t imported = 0;
    std::size_t skipped = 0;
    std::optional<std::string> default_profile_id;
};
struct BackupFailed {
    std::string title;
    std::string message;
    std::string system_code;  // for the log: the system's code of a file fault, if any
};
// A phase of the job; `total` is 0 for a phase whose length is not known.
// `final`: the job is past stopping (it finishes whatever is asked).
struct BackupProgress {
    std::string phase;
    std::size_t done = 0;
    std::size_t total = 0;
    bool final = false;
};

using DatabaseEvent = WorkerEvent<BackupExported, BackupImported, BackupFailed, BackupProgress>;
using DatabaseEventQueue = EventQueue<DatabaseEvent>;

// Between the GUI thread, which may ask a job to stop, and the job, which
// from one point on can no longer stop (the import's commit, the export's
// write of the file). Whichever comes first wins, so a cancellation that the
// user is told of has always happened.
class JobCancel {
public:
    // GUI thread: true when the job will stop and change nothing (an import)
    // or leave no file (an export); false once it is past stopping.
    bool request();
    bool requested() const { return state_.load() == cancelled; }
    // The job: from here on it finishes. Throws when a stop was asked first.
    void pass_point_of_no_return();
    bool past_return() const { return state_.load() == finishing; }

private:
    enum : int { running, cancelled, finishing };
    std::atomic<int> state_{running};
};
using CancelFlag = std::shared_ptr<JobCancel>;

inline constexpr const char* EXPORT_FAILED_TITLE = "Αποτυχία εξαγωγής";
inline constexpr const char* IMPORT_FAILED_TITLE = "Αποτυχία εισαγωγής";
inline constexpr const char* BACKUP_CANCELLED_TEXT = "Η εργασία ακυρώθηκε. Δεν άλλαξε τίποτα.";
// Follows the reason of every failed import.
inline constexpr const char* IMPORT_UNDONE_TEXT = "Η εισαγωγή ακυρώθηκε. Τα αποθηκευμένα προφίλ δεν άλλαξαν.";

// "." + name + "." + 32 random hexadecimal digits + ".tmp", beside the target.
std::filesystem::path backup_temporary_path(const std::filesystem::path& target);

// Every profile (oldest first) and the default, encrypted under `password`,
// written to a temporary file that then replaces `target` in one step.
void run_export_job(const EncryptedProfileDatabase& database, const std::filesystem::path& target,
                    std::string password, DatabaseEventQueue& events, const CancelFlag& cancel = {});

// The backup read, decrypted and imported in `mode` ("merge" or "replace") in
// one transaction; the default recorded is `noted_default` when merging, the
// backup's own when replacing.
void run_import_job(const EncryptedProfileDatabase& database, const std::filesystem::path& source,
                    std::string password, const std::string& mode,
                    const std::optional<std::string>& noted_default, DatabaseEventQueue& events,
                    const CancelFlag& cancel = {});

}  // namespace pelora
