#pragma once
// What the profile store tells of a failing file: a store that is not a
// database or has damaged pages, and the engine's answers for a full disk, a
// refused or failing disk or a file held by another program, worded as every
// other writer words them (app/file_fault.h).
#include <filesystem>

#include "app/errors.h"

namespace pelora {

// The store's file cannot be read as a database: not one at all, damaged
// pages, or a failed integrity check when it is opened. Nothing has been
// written to it; the message names it and points to a backup.
class DamagedProfileDatabaseError : public LargeProfileDatabaseError {
public:
    explicit DamagedProfileDatabaseError(const std::filesystem::path& path);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Moves a damaged store aside in its folder under a dated name (see
// set_aside_damaged_file), with its write-ahead log and shared-memory files
// beside it under the same new name; nothing is deleted or replaced. Returns
// the new name of the store file.
std::filesystem::path set_aside_damaged_database(const std::filesystem::path& path);

namespace profile_database {

// Checks an existing, non-empty store through a read-only connection before
// anything writes to it: its header and schema, and SQLite's quick check of
// the tables read at start-up (metadata, profiles and their indexes); throws
// DamagedProfileDatabaseError when it is not a sound database.
void check_readable(const std::filesystem::path& path);

// Inside a catch block: throws the failure being handled as the store's error
// of `message`. Damage becomes DamagedProfileDatabaseError; a full disk, a
// refused or failing disk or a file held elsewhere adds the sentence that
// names `store`; the engine's or system's code is nested, for the log.
[[noreturn]] void rethrow_store_failure(const char* message, const std::filesystem::path& store);

}  // namespace profile_database
}  // namespace pelora
