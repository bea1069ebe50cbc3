#pragma once
// EncryptedProfileDatabase: up to 100000 profiles in one SQLite file, each
// stored as one protected blob, found through a blind index of keyed hashes
// (see blind_index.h) without unprotecting more than the results.
//
// The object holds no connection: every operation opens its own, runs in one
// transaction and closes it, so the GUI thread and a backup job may use the
// same object at once and SQLite orders their writes. Writers begin with
// BEGIN IMMEDIATE, so a second writer waits (busy timeout) for the lock
// instead of failing when its read transaction would have to be upgraded.
// The search key is read and unprotected afresh by each operation that needs
// it, and wiped after use.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/timeouts.h"
#include "platform/data_protection/data_protection.h"
#include "profiles/credential_profile.h"

namespace SQLite {
class Database;
}
namespace pelora::profile_database {
class RecencyCache;
}

namespace pelora {

inline constexpr int DATABASE_SCHEMA_VERSION = 1;
inline constexpr std::int64_t LARGE_DATABASE_MAX_PROFILES = 100000;
inline constexpr std::int64_t MIN_DATABASE_MAX_PROFILES = 10000;
inline constexpr std::int64_t DEFAULT_SEARCH_RESULT_LIMIT = 100;
inline constexpr std::int64_t MAX_SEARCH_RESULT_LIMIT = 500;

// What import_profiles did.
struct ImportCounts {
    std::size_t imported = 0;
    std::size_t skipped = 0;
    bool operator==(const ImportCounts&) const = default;
};

// Told how many of the profiles to write are written (from 0 to all), from
// the importing thread; an exception thrown here cancels the import, which
// then changes nothing.
using ImportProgress = std::function<void(std::size_t written, std::size_t total)>;

class EncryptedProfileDatabase {
public:
    // Creates the folder of `path` and initializes the file. `max_profiles`
    // below 10000 is an InvalidValueError; `busy_wait` is how long a writer
    // waits for another writer's lock.
    explicit EncryptedProfileDatabase(std::filesystem::path path, ProtectionPair protection = default_protection_pair(),
                                      std::int64_t max_profiles = LARGE_DATABASE_MAX_PROFILES,
                                      Duration busy_wait = Timeouts{}.database_busy);

    const std::filesystem::path& path() const { return path_; }
    std::int64_t max_profiles() const { return max_profiles_; }

    std::int64_t count() const;
    // Nothing when the id is empty, absent or not stored.
    std::optional<CredentialProfile> get(const std::optional<std::string>& profile_id) const;
    void upsert(const CredentialProfile& profile) const;
    // `delete` of the profile store; no error when the id is not stored.
    void delete_profile(const std::string& profile_id) const;
    void clear() const;
    void set_default_profile_id(const std::optional<std::string>& profile_id) const;
    std::optional<std::string> get_default_profile_id() const;
    // Ranked by field priority, then whole value before prefix, then newest;
    // the empty query lists the newest. `limit` is clamped to 1..500.
    std::vector<CredentialProfile> search(std::string_view query,
                                          std::int64_t limit = DEFAULT_SEARCH_RESULT_LIMIT) const;
    // Reads what searches keep between operations (every profile's update
    // time), so that the first search after the database is opened answers as
    // fast as the ones after it. Slow at 100,000 profiles (tens of ms): call it
    // off the GUI thread. Throws as a search does.
    void prepare_search() const;
    // Every profile, oldest created first.
    std::vector<CredentialProfile> all_profiles() const;
    // `mode` is "merge" or "replace". One transaction: on any failure nothing
    // changes. Invalid profiles, mode or limit throw InvalidValueError.
    ImportCounts import_profiles(const std::vector<CredentialProfile>& profiles, std::string_view mode,
                                 const std::optional<std::string>& default_profile_id,
                                 std::optional<std::int64_t> max_profiles = std::nullopt,
                                 const ImportProgress& progress = {}) const;

    // Whether the profiles of the older protected files were copied in (or
    // the database already held profiles when that was checked): the copy is
    // made once, so that deleting every profile does not bring them back.
    bool protected_files_copied() const;
    void mark_protected_files_copied() const;

    // The same two inside a transaction of the caller's connection.
    static void set_default_profile_id(SQLite::Database& db, const std::optional<std::string>& profile_id);
    static std::optional<std::string> get_default_profile_id(SQLite::Database& db);

private:
    SQLite::Database _connect() const;
    void _initialize() const;

    std::filesystem::path path_;
    ProtectionPair protection_;
    std::int64_t max_profiles_;
    Duration busy_wait_;
    // What searches learned of the profiles' update times, for the next
    // search; checked against the file by every search that uses it.
    std::shared_ptr<profile_database::RecencyCache> recency_;
};

}  // namespace pelora
