#include "profiles/profile_database_internal.h"

#include <chrono>

#include "profiles/json_limits.h"

namespace pelora::profile_database {

std::string limit_reached_message(std::int64_t max_profiles) {
    return "Η βάση έχει φτάσει το όριο των " + std::to_string(max_profiles) + " προφίλ.";
}
std::string backup_too_large_message(std::int64_t limit) {
    return "Το backup υπερβαίνει το όριο των " + std::to_string(limit) + " προφίλ.";
}
std::string import_over_limit_message(std::int64_t limit) {
    return "Η εισαγωγή υπερβαίνει το όριο των " + std::to_string(limit) + " προφίλ.";
}

const char* const CREATE_METADATA_TABLE =
    "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value BLOB NOT NULL)";
const char* const CREATE_PROFILES_TABLE =
    "CREATE TABLE IF NOT EXISTS profiles ("
    "profile_id TEXT PRIMARY KEY, encrypted_payload BLOB NOT NULL, "
    "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)";
// WITHOUT ROWID: the rows are their primary key, stored once and in key order.
const char* const CREATE_SEARCH_INDEX_TABLE =
    "CREATE TABLE IF NOT EXISTS profile_search_index ("
    "profile_id TEXT NOT NULL REFERENCES profiles(profile_id) ON DELETE CASCADE, "
    "field_priority INTEGER NOT NULL, match_kind INTEGER NOT NULL, token_hash BLOB NOT NULL, "
    "PRIMARY KEY (profile_id, field_priority, match_kind, token_hash)) WITHOUT ROWID";
const char* const CREATE_LOOKUP_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_profile_search_lookup "
    "ON profile_search_index (field_priority, token_hash, match_kind, profile_id)";
const char* const CREATE_UPDATED_INDEX = "CREATE INDEX IF NOT EXISTS idx_profiles_updated ON profiles (updated_at DESC)";

SearchKey _search_key(SQLite::Database& db, const ProtectionPair& protection) {
    SQLite::Statement query(db, "SELECT value FROM metadata WHERE key = 'search_key'");
    if (!query.executeStep()) throw LargeProfileDatabaseError(MESSAGE_KEY_MISSING);
    const auto column = query.getColumn(0);
    const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
    const std::span<const std::uint8_t> blob(data, data == nullptr ? 0 : static_cast<std::size_t>(column.getBytes()));
    Bytes key;
    try {
        key = protection.unprotect(blob);
    } catch (const std::exception&) {
        std::throw_with_nested(LargeProfileDatabaseError(MESSAGE_KEY_UNPROTECT));
    }
    if (key.size() != SEARCH_KEY_BYTES) {
        secure_wipe(key);
        throw LargeProfileDatabaseError(MESSAGE_KEY_INVALID);
    }
    return SearchKey(std::move(key));
}

Bytes serialize_profile(const CredentialProfile& validated, const ProtectionPair& protection) {
    nlohmann::ordered_json payload = {{"version", 1}};
    auto fields = credential_profile_to_json(validated);
    for (auto field = fields.begin(); field != fields.end(); ++field) payload[field.key()] = std::move(field.value());
    std::string text = payload.dump();
    WipedOnExit<std::string> wipe_text(text);
    if (auto* password = payload.find("password")->get_ptr<std::string*>()) secure_wipe(*password);
    return protection.protect(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

CredentialProfile _deserialize_profile(const void* blob, int size, const ProtectionPair& protection) {
    try {
        const auto* data = static_cast<const std::uint8_t*>(blob);
        Bytes plain = protection.unprotect(std::span(data, data == nullptr ? 0 : static_cast<std::size_t>(size)));
        WipedOnExit<Bytes> wipe_plain(plain);
        auto parsed = parse_stored_json(plain);
        if (!parsed || !parsed->is_object()) throw InvalidValueError("payload is not an object");
        const auto version = parsed->find("version");
        if (version == parsed->end() || !version->is_number_integer() || *version != 1)
            throw InvalidValueError("unknown payload version");
        auto profile = credential_profile_from_json(*parsed);
        if (auto password = parsed->find("password"); password != parsed->end() && password->is_string())
            secure_wipe(*password->get_ptr<std::string*>());
        return profile;
    } catch (const std::exception&) {
        std::throw_with_nested(LargeProfileDatabaseError(MESSAGE_PAYLOAD));
    }
}

std::int64_t next_timestamp(SQLite::Database& db) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    SQLite::Statement newest(db, "SELECT MAX(updated_at) FROM profiles");
    newest.executeStep();
    if (newest.getColumn(0).isNull()) return now;
    return std::max(now, newest.getColumn(0).getInt64() + 1);
}

std::int64_t count_profiles(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT COUNT(*) FROM profiles");
    query.executeStep();
    return query.getColumn(0).getInt64();
}

IndexRowWriter::IndexRowWriter(SQLite::Database& db)
    : statement_(db,
                 "INSERT INTO profile_search_index (profile_id, field_priority, match_kind, token_hash) "
                 "VALUES (?, ?, ?, ?)") {}

void IndexRowWriter::insert(const std::string& profile_id, const std::vector<IndexRow>& rows) {
    statement_.bindNoCopy(1, profile_id);
    for (const auto& row : rows) {
        statement_.bind(2, row.field_priority);
        statement_.bind(3, row.match_kind);
        statement_.bindNoCopy(4, row.token_hash.data(), static_cast<int>(row.token_hash.size()));
        statement_.exec();
        statement_.reset();
    }
    statement_.clearBindings();
}

void remove_all_profiles(SQLite::Database& db) {
    // Dropping the child table first leaves `profiles` without dependants,
    // so its own DELETE needs no per-row cascade.
    db.exec("DROP INDEX IF EXISTS idx_profile_search_lookup");
    db.exec("DROP TABLE IF EXISTS profile_search_index");
    db.exec("DELETE FROM profiles");
    db.exec(CREATE_SEARCH_INDEX_TABLE);
    db.exec(CREATE_LOOKUP_INDEX);
}

}  // namespace pelora::profile_database
