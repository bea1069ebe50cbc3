#include "gui/backup_jobs.h"

#include <fstream>
#include <system_error>

#include "app/errors.h"
#include "app/file_io.h"
#include "gui/profile_error_text.h"
#include "gui/qt_text.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"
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

std::string failure_text(const std::exception_ptr& failure, const char* file_error_text,
                         const CancelFlag& cancel) {
    // A cancel inside the import reaches here wrapped in the database's error.
    if (cancel && cancel->requested()) return BACKUP_CANCELLED_TEXT;
    try {
        std::rethrow_exception(failure);
    } catch (const fs::filesystem_error&) {
        return file_error_text;
    } catch (const std::ios_base::failure&) {
        return file_error_text;
    } catch (...) {
    }
    return profile_error_text(failure);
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
        progress(events, "Ανάγνωση των προφίλ από τη βάση…");
        std::vector<CredentialProfile> profiles = database.all_profiles();
        PasswordsWipedOnExit wipe_profiles(profiles);
        const auto default_id = database.get_default_profile_id();
        check_cancel(cancel);
        progress(events, "Προετοιμασία " + count_text(profiles.size()) + " προφίλ…");
        auto data = credential_profiles_to_backup_data(profiles, default_id,
                                                       static_cast<std::size_t>(LARGE_DATABASE_MAX_PROFILES));
        JsonWipedOnExit wipe_data(data);
        check_cancel(cancel);
        progress(events, "Παραγωγή κλειδιού από τον κωδικό και κρυπτογράφηση…");
        std::vector<std::uint8_t> bytes = create_encrypted_profile_backup(data, password);
        check_cancel(cancel);
        if (cancel) cancel->pass_point_of_no_return();
        events.put({"progress", BackupProgress{"Εγγραφή του αρχείου backup…", 0, 0, true}});
        if (target.has_parent_path()) fs::create_directories(target.parent_path());
        write_file_replacing(target, temporary,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        events.put({"large_export_ok", BackupExported{target, profiles.size()}});
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        events.put({"large_database_error",
                    BackupFailed{EXPORT_FAILED_TITLE,
                                 failure_text(std::current_exception(), WRITE_FAILED_TEXT, cancel)}});
    }
}

void run_import_job(const EncryptedProfileDatabase& database, const fs::path& source, std::string password,
                    const std::string& mode, const std::optional<std::string>& noted_default,
                    DatabaseEventQueue& events, const CancelFlag& cancel) {
    WipedOnExit wipe_password(password);
    try {
        progress(events, "Ανάγνωση του αρχείου backup…");
        std::vector<std::uint8_t> raw = read_backup_file(source);
        check_cancel(cancel);
        progress(events, "Παραγωγή κλειδιού από τον κωδικό και αποκρυπτογράφηση…");
        auto data = read_encrypted_profile_backup(raw, password);
        JsonWipedOnExit wipe_data(data);
        raw.clear();
        raw.shrink_to_fit();
        check_cancel(cancel);
        progress(events, "Έλεγχος των προφίλ του backup…");
        LoadedProfiles loaded =
            credential_profiles_from_backup_data(data, static_cast<std::size_t>(LARGE_DATABASE_MAX_PROFILES));
        PasswordsWipedOnExit wipe_profiles(loaded.profiles);
        secure_wipe_json(data);
        data = nullptr;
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
                events.put({"progress", BackupProgress{"Ολοκλήρωση της εισαγωγής…", written, total, true}});
            });
        events.put({"large_import_ok", BackupImported{counts.imported, counts.skipped, default_id}});
    } catch (...) {
        events.put({"large_database_error",
                    BackupFailed{IMPORT_FAILED_TITLE,
                                 failure_text(std::current_exception(), READ_FAILED_TEXT, cancel)}});
    }
}

}  // namespace pelora
