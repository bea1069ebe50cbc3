#pragma once
// Pieces shared by the operations of EncryptedProfileDatabase (its own files
// only): schema, payloads, the search key, timestamps, index rows, messages.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "platform/data_protection/data_protection.h"
#include "platform/secure_memory.h"
#include "profiles/blind_index.h"
#include "profiles/credential_profile.h"
#include "profiles/store_faults.h"

namespace pelora::profile_database {

inline constexpr const char* MESSAGE_CREATE = "Δεν ήταν δυνατή η δημιουργία της κρυπτογραφημένης βάσης προφίλ.";
inline constexpr const char* MESSAGE_SCHEMA_VERSION = "Η έκδοση της τοπικής βάσης προφίλ δεν υποστηρίζεται.";
inline constexpr const char* MESSAGE_KEY_MISSING = "Λείπει το κλειδί αναζήτησης της βάσης.";
inline constexpr const char* MESSAGE_KEY_UNPROTECT = "Το κλειδί αναζήτησης δεν μπόρεσε να αποκρυπτογραφηθεί από τα Windows.";
inline constexpr const char* MESSAGE_KEY_INVALID = "Το κλειδί αναζήτησης της βάσης δεν είναι έγκυρο.";
inline constexpr const char* MESSAGE_PAYLOAD =
    "Ένα αποθηκευμένο προφίλ είναι κατεστραμμένο ή δεν ανήκει στον τρέχοντα χρήστη Windows.";
inline constexpr const char* MESSAGE_COUNT = "Δεν ήταν δυνατή η καταμέτρηση των προφίλ.";
inline constexpr const char* MESSAGE_GET = "Δεν ήταν δυνατή η ανάγνωση του προφίλ.";
inline constexpr const char* MESSAGE_SAVE = "Δεν ήταν δυνατή η αποθήκευση του προφίλ.";
inline constexpr const char* MESSAGE_DELETE = "Δεν ήταν δυνατή η διαγραφή του προφίλ.";
inline constexpr const char* MESSAGE_CLEAR = "Δεν ήταν δυνατή η διαγραφή των προφίλ.";
inline constexpr const char* MESSAGE_SEARCH = "Η αναζήτηση στη βάση προφίλ απέτυχε.";
inline constexpr const char* MESSAGE_ALL = "Δεν ήταν δυνατή η ανάγνωση των προφίλ.";
inline constexpr const char* MESSAGE_IMPORT = "Η εισαγωγή στη βάση προφίλ απέτυχε.";
// The two default operations have no message of their own in the product's
// texts; these follow the wording of the others.
inline constexpr const char* MESSAGE_SET_DEFAULT = "Δεν ήταν δυνατή η αποθήκευση του προεπιλεγμένου προφίλ.";
inline constexpr const char* MESSAGE_GET_DEFAULT = "Δεν ήταν δυνατή η ανάγνωση του προεπιλεγμένου προφίλ.";
inline constexpr const char* MESSAGE_GET_STATE = "Δεν ήταν δυνατή η ανάγνωση της κατάστασης της βάσης προφίλ.";
inline constexpr const char* MESSAGE_SET_STATE = "Δεν ήταν δυνατή η ενημέρωση της κατάστασης της βάσης προφίλ.";

std::string limit_reached_message(std::int64_t max_profiles);    // upsert
std::string backup_too_large_message(std::int64_t limit);         // import, too many given
std::string import_over_limit_message(std::int64_t limit);        // import, limit reached

// Runs `body` on the store `store`; errors of the database's own kind pass
// out unchanged, any other failure becomes `message` (with the original
// nested as its cause), told more closely by rethrow_store_failure.
template <class Body>
auto guarded(const char* message, const std::filesystem::path& store, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception&) {
        rethrow_store_failure(message, store);
    }
}

// The tables and indexes, each statement on its own.
extern const char* const CREATE_METADATA_TABLE;
extern const char* const CREATE_PROFILES_TABLE;
extern const char* const CREATE_SEARCH_INDEX_TABLE;
extern const char* const CREATE_LOOKUP_INDEX;
extern const char* const CREATE_UPDATED_INDEX;

// The 32-byte search key, wiped when dropped.
class SearchKey {
public:
    explicit SearchKey(Bytes bytes) : bytes_(std::move(bytes)) {}
    ~SearchKey() { secure_wipe(bytes_); }
    SearchKey(const SearchKey&) = delete;
    SearchKey& operator=(const SearchKey&) = delete;
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Reads and unprotects the "search_key" row; throws the key errors.
SearchKey _search_key(SQLite::Database& db, const ProtectionPair& protection);

// The protected payload of a validated profile.
Bytes serialize_profile(const CredentialProfile& validated, const ProtectionPair& protection);
// Unprotect, parse and validate the payload of the row `row_id`; any failure
// is the payload error, and so is a payload that names another profile (a
// blob copied from one row into another).
CredentialProfile _deserialize_profile(const void* blob, int size, const ProtectionPair& protection,
                                       std::string_view row_id);

// Now in nanoseconds since 1970, but never at or before the newest stored
// `updated_at`, so a save always moves its profile to the top of the list
// even if the clock was set back.
std::int64_t next_timestamp(SQLite::Database& db);

std::int64_t count_profiles(SQLite::Database& db);

// Inserts rows of one profile, up to INDEX_ROWS_PER_STATEMENT rows per
// statement: a statement's run opens its cursors and seeks from the root, so
// a profile's few dozen rows go in a few runs rather than one run each. The
// statements are prepared once per writer, each row count when first needed.
class IndexRowWriter {
public:
    static constexpr std::size_t INDEX_ROWS_PER_STATEMENT = 16;

    explicit IndexRowWriter(SQLite::Database& db);
    void insert(const std::string& profile_id, const std::vector<IndexRow>& rows);

private:
    SQLite::Statement& statement_for(std::size_t row_count);

    SQLite::Database& db_;
    std::vector<std::unique_ptr<SQLite::Statement>> statements_;  // by row count - 1
};

// The folder of the database, created for its owner alone (0700) when it is
// missing, and the database file with its WAL and shared-memory files
// readable by the owner alone (0600): the blind index and the sealed
// payloads are nobody else's to read. SQLite gives the WAL and shared-memory
// files the database file's mode, so the file is made before SQLite opens it.
// Nothing to do on Windows, where the user's profile folder is private.
void prepare_private_files(const std::filesystem::path& database_path);

// Deletes every profile and index row; the lookup index is dropped and made
// again around the deletion, which is far cheaper than deleting millions of
// index entries one by one. Transactional like every statement here.
void remove_all_profiles(SQLite::Database& db);

}  // namespace pelora::profile_database
