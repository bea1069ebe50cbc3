#include "gui/backup_jobs.h"

#include <fstream>
#include <system_error>

#include "app/errors.h"
#include "app/file_fault.h"
#include "app/file_io.h"
#include "gui/profile_error_text.h"
#include "gui/qt_text.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"
#include "profiles/large_profile_database.h"
#include "profiles/profile_backup.h"

namespace pelora {

namespace fs = std::filesystem;

namespace {

constexpr const char* WRITE_FAILED_TEXT = "Το αρχείο backup δεν μπόρεσε να αποθηκευτεί.";
constexpr const char* READ_FAILED_TEXT = "Το αρχείο backup δεν μπόρεσε να διαβαστεί.";
constexpr const char* TOO_LARGE_TEXT = "Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο.";

class BackupCancelled : public std::runtime_error {
public:
    BackupCancelled() : std::runtime_error(BACKUP_CANCELLED_TEXT) {}
};

void check_cancel(const CancelFlag& cancel) {
    if (cancel && cancel->requested()) throw BackupCancelled();
}

// The message of a failed job, and the system's code for the log. A file
// fault names `file`, the backup as the person chose it (never the temporary
// file beside it).
BackupFailed failure_of(const char* title, const std::exception_ptr& failure, const fs::path& file,
                        const char* file_error_text, const CancelFlag& cancel) {
    // A cancel inside the import reaches here wrapped in the database's error.
    if (cancel && cancel->requested()) return {title, BACKUP_CANCELLED_TEXT, {}};
    try {
        std::rethrow_exception(failure);
    } catch (const LargeProfileDatabaseError& error) {
        return {title, error.what(), system_code_text(error)};
    } catch (const ProfileBackupError& error) {
        return {title, error.what(), {}};
    } catch (const std::exception& error) {
        if (const auto fault = describe_file_fault(error, file))
            return {title, std::string(file_error_text) + " " + fault->message, fault->system_code};
        if (dynamic_cast<const fs::filesystem_error*>(&error) != nullptr ||
            dynamic_cast<const std::ios_base::failure*>(&error) != nullptr)
            return {title, file_error_text, system_code_text(error)};
    } catch (...) {
    }
    return {title, profile_error_text(failure), {}};
}

// A wrong password or a file that is no backup: the store was never touched.
bool is_backup_file_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProfileBackupError&) {
        return true;
    } catch (...) {
    }
    return false;
}

std::string count_text(std::size_t count) {
    return grouped_count(static_cast<std::int64_t>(count)).toStdString();
}

void progress(DatabaseEventQueue& events, std::string phase, std::size_t done = 0, std::size_t total = 0) {
    events.put({"progress", BackupProgress{std::move(phase), done, total}});
}

std::vector<std::uint8_t> read_backup_file(const fs::path& source) {
    std::error_code error;
    const auto size = fs::file_size(source, error);
    if (error) throw fs::filesystem_error("backup size", source, error);
    // Refused before anything is read: nothing close to this size is a backup.
    if (size == 0 || size > BACKUP_MAX_BYTES) throw ProfileBackupFormatError(TOO_LARGE_TEXT);
    std::ifstream in(source, std::ios::binary);
    in.exceptions(std::ios::failbit | std::ios::badbit);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    return raw;
}

}  // namespace

bool JobCancel::request() {
    int expected = running;
    return state_.compare_exchange_strong(expected, cancelled) || expected == cancelled;
}

void JobCancel::pass_point_of_no_return() {
    int expected = running;
    if (!state_.compare_exchange_strong(expected, finishing) && expected == cancelled)
        throw BackupCancelled();
}

fs::path backup_temporary_path(const fs::path& target) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string random;
    for (const std::uint8_t byte : secure_random_bytes(16)) {
        random += HEX[byte >> 4];
        random += HEX[byte & 0x0F];
    }
    const std::u8string name = target.filename().u8string();
    return target.parent_path() /
           fs::path(u8"." + name + u8"." + std::u8string(random.begin(), random.end()) + u8".tmp");
}

void run_export_job(const EncryptedProfileDatabase& database, const fs::path& target, std::string password,
                    DatabaseEventQueue& events, const CancelFlag& cancel) {
    WipedOnExit wipe_password(password);
    const fs::path temporary = backup_temporary_path(target);
    try {
        // The profiles read (hundreds of MB at 100,000) are wiped and freed
        // before the window hears that the job ended: about 40 ms of this
        // thread's work, and of the allocator's heap lock (allocator_tuning.h),
        // that then does not run beside the window's refresh after the job.
        const BackupExported exported = [&] {
            progress(events, "Ανάγνωση των προφίλ από τη βάση…");
            std::vector<CredentialProfile> profiles = database.all_profiles();
            PasswordsWipedOnExit wipe_profiles(profiles);
            const auto default_id = database.get_default_profile_id();
            check_cancel(cancel);
            progress(events, "Παραγωγή κλειδιού από τον κωδικό και κρυπτογράφηση " +
                                 count_text(profiles.size()) + " προφίλ…");
            if (target.has_parent_path()) fs::create_directories(target.parent_path());
            // Each profile goes through the encryption straight into the temporary file.
            write_file_replacing(target, temporary, [&](std::ostream& out) {
                write_encrypted_profile_backup(
                    profiles, default_id, password, static_cast<std::size_t>(LARGE_DATABASE_MAX_PROFILES),
                    [&](std::string_view piece) {
                        check_cancel(cancel);
                        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                    });
                check_cancel(cancel);
                if (cancel) cancel->pass_point_of_no_return();
                events.put({"progress", BackupProgress{"Εγγραφή του αρχείου backup…", 0, 0, true}});
            });
            return BackupExported{target, profiles.size()};
        }();
        events.put({"large_export_ok", exported});
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        events.put({"large_database_error", failure_of(EXPORT_FAILED_TITLE, std::current_exception(), target,
                                                       WRITE_FAILED_TEXT, cancel)});
    }
}

void run_import_job(const EncryptedProfileDatabase& database, const fs::path& source, std::string password,
                    const std::string& mode, const std::optional<std::string>& noted_default,
                    DatabaseEventQueue& events, const CancelFlag& cancel) {
    WipedOnExit wipe_password(password);
    try {
        // Run to its end before the window hears of it (see the export).
        const BackupImported imported = [&] {
            progress(events, "Ανάγνωση του αρχείου backup…");
            std::vector<std::uint8_t> raw = read_backup_file(source);
            check_cancel(cancel);
            progress(events, "Παραγωγή κλειδιού από τον κωδικό, αποκρυπτογράφηση και έλεγχος των προφίλ…");
            LoadedProfiles loaded = read_profiles_from_encrypted_backup(
                std::move(raw), password, static_cast<std::size_t>(LARGE_DATABASE_MAX_PROFILES),
                [&] { check_cancel(cancel); });
            PasswordsWipedOnExit wipe_profiles(loaded.profiles);
            check_cancel(cancel);
            const auto default_id = mode == "merge" ? noted_default : loaded.default_profile_id;
            const ImportCounts counts = database.import_profiles(
                loaded.profiles, mode, default_id, LARGE_DATABASE_MAX_PROFILES,
                [&](std::size_t written, std::size_t total) {
                    if (written < total) {
                        check_cancel(cancel);
                        progress(events,
                                 "Εγγραφή " + count_text(written) + " από " + count_text(total) + " προφίλ…",
                                 written, total);
                        return;
                    }
                    // Every profile is written; what follows (the search index, the commit) is not stopped.
                    if (cancel) cancel->pass_point_of_no_return();
                    events.put(
                        {"progress", BackupProgress{"Ολοκλήρωση της εισαγωγής…", written, total, true}});
                });
            return BackupImported{counts.imported, counts.skipped, default_id};
        }();
        events.put({"large_import_ok", imported});
    } catch (...) {
        BackupFailed failed =
            failure_of(IMPORT_FAILED_TITLE, std::current_exception(), source, READ_FAILED_TEXT, cancel);
        // The import is one transaction: the store is as it was, which the person is told
        // (a backup refused for its password or form says enough on its own).
        if (!is_backup_file_error(std::current_exception()) && failed.message != BACKUP_CANCELLED_TEXT)
            failed.message += std::string(" ") + IMPORT_UNDONE_TEXT;
        events.put({"large_database_error", std::move(failed)});
    }
}

}  // namespace pelora
