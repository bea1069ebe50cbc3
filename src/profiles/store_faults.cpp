#include "profiles/store_faults.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/file_fault.h"
#include "app/file_io.h"
#include "app/path_text.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr const char* STORE_COMPANIONS[] = {"-wal", "-shm", "-journal"};

// SQLite's result codes as error codes, so that the log shows them as it
// shows the system's ("SQLite 13: database or disk is full").
class SqliteCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "SQLite"; }
    std::string message(int code) const override { return sqlite3_errstr(code); }
};

const std::error_category& sqlite_category() {
    static const SqliteCategory category;
    return category;
}

bool is_damage(int primary_code) { return primary_code == SQLITE_CORRUPT || primary_code == SQLITE_NOTADB; }

// The engine's answers that are a fault of the file or the disk.
std::optional<FileFault> fault_of_engine_code(int primary_code) {
    switch (primary_code) {
        case SQLITE_FULL:
            return FileFault::disk_full;
        case SQLITE_IOERR:
            return FileFault::io_error;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return FileFault::not_permitted;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // Still locked when the busy wait ran out: another program holds it.
            return FileFault::held_open;
        default:
            return std::nullopt;
    }
}

// Throws `outer` with `cause` nested in it.
template <class Error>
[[noreturn]] void throw_caused_by(const std::system_error& cause, const Error& outer) {
    try {
        throw cause;
    } catch (...) {
        std::throw_with_nested(outer);
    }
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path file = path;
    file += suffix;
    return file;
}

}  // namespace

DamagedProfileDatabaseError::DamagedProfileDatabaseError(const fs::path& path)
    : LargeProfileDatabaseError("Η βάση προφίλ «" + path_to_utf8(path) +
                                "» είναι κατεστραμμένη και δεν μπορεί να διαβαστεί. Μπορείτε να επαναφέρετε "
                                "τα προφίλ από αντίγραφο ασφαλείας."),
      path_(path) {}

fs::path set_aside_damaged_database(const fs::path& path) {
    const fs::path moved = set_aside_damaged_file(path);
    for (const char* suffix : STORE_COMPANIONS) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(with_suffix(path, suffix), error))) continue;
        // A log left behind would be taken up by the new, empty store.
        if (rename_without_replacing(with_suffix(path, suffix), with_suffix(moved, suffix))) continue;
        // The shared-memory index holds no data and is made again from the log:
        // one left by an earlier setting aside under the same name is no reason to stop.
        if (std::string_view(suffix) == "-shm" && fs::remove(with_suffix(path, suffix), error)) continue;
        throw fs::filesystem_error("cannot move", with_suffix(path, suffix),
                                   std::make_error_code(std::errc::file_exists));
    }
    return moved;
}

namespace profile_database {

void check_readable(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0 || error) return;
    try {
        SQLite::Database db(path_to_utf8(path), SQLite::OPEN_READONLY);
        // The tables the window reads as it starts (the whole file takes about
        // ten times as long: seconds at 100,000 profiles); damage in the
        // search index is found by the search that reads it.
        for (const char* table : {"metadata", "profiles"}) {
            SQLite::Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
            exists.bind(1, table);
            if (!exists.executeStep()) continue;
            SQLite::Statement check(db, std::string("PRAGMA quick_check(") + table + ")");
            if (!check.executeStep() || check.getColumn(0).getString() != "ok")
                throw DamagedProfileDatabaseError(path);
        }
    } catch (const SQLite::Exception& failure) {
        if (!is_damage(failure.getErrorCode())) return;  // anything else is reported by the opening itself
        throw_caused_by(std::system_error(failure.getExtendedErrorCode(), sqlite_category(), failure.what()),
                        DamagedProfileDatabaseError(path));
    }
}

void rethrow_store_failure(const char* message, const fs::path& store) {
    try {
        throw;
    } catch (const LargeProfileDatabaseError&) {
        throw;
    } catch (const SQLite::Exception& failure) {
        const int code = failure.getErrorCode();
        const std::system_error cause(failure.getExtendedErrorCode(), sqlite_category(), failure.what());
        if (is_damage(code)) throw_caused_by(cause, DamagedProfileDatabaseError(store));
        if (const auto fault = fault_of_engine_code(code))
            throw_caused_by(cause, LargeProfileDatabaseError(std::string(message) + " " +
                                                             file_fault_message(*fault, store)));
        std::throw_with_nested(LargeProfileDatabaseError(message));
    } catch (const std::exception& failure) {
        if (const auto fault = describe_file_fault(failure, store))
            std::throw_with_nested(LargeProfileDatabaseError(std::string(message) + " " + fault->message));
        std::throw_with_nested(LargeProfileDatabaseError(message));
    }
}

}  // namespace profile_database
}  // namespace pelora
