#include "profiles/large_profile_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/path_text.h"
#include "app/text.h"
#include "platform/data_protection/aes_gcm.h"
#include "profiles/profile_database_internal.h"
#include "profiles/profile_database_search.h"
#include "profiles/profile_recency.h"
#include "profiles/search_query.h"

namespace pelora {

using namespace profile_database;

namespace {

std::span<const std::uint8_t> blob_of(const SQLite::Column& column) {
    const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
    return {data, data == nullptr ? 0 : static_cast<std::size_t>(column.getBytes())};
}

std::string text_of(const SQLite::Column& column) {
    const auto bytes = blob_of(column);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The profile of a row read as (profile_id, encrypted_payload).
CredentialProfile profile_of(SQLite::Statement& row, const ProtectionPair& protection) {
    const auto payload = row.getColumn(1);
    return _deserialize_profile(payload.getBlob(), payload.getBytes(), protection,
                                row.getColumn(0).getText());
}

bool profile_exists(SQLite::Database& db, const std::string& profile_id) {
    SQLite::Statement query(db, "SELECT 1 FROM profiles WHERE profile_id = ?");
    query.bind(1, profile_id);
    return query.executeStep();
}

void clear_default_if(SQLite::Database& db, const std::string& profile_id) {
    if (EncryptedProfileDatabase::get_default_profile_id(db) == profile_id)
        EncryptedProfileDatabase::set_default_profile_id(db, std::nullopt);
}

}  // namespace

EncryptedProfileDatabase::EncryptedProfileDatabase(std::filesystem::path path, ProtectionPair protection,
                                                   std::int64_t max_profiles, Duration busy_wait)
    : path_(std::move(path)),
      protection_(std::move(protection)),
      max_profiles_(max_profiles),
      busy_wait_(busy_wait),
      recency_(std::make_shared<profile_database::RecencyCache>()) {
    if (max_profiles_ < MIN_DATABASE_MAX_PROFILES) throw InvalidValueError("Invalid database profile limit");
    guarded(MESSAGE_CREATE, path_, [&] {
        // A damaged file is reported before anything is written to it.
        check_readable(path_);
        prepare_private_files(path_);
        _initialize();
    });
}

SQLite::Database EncryptedProfileDatabase::_connect() const {
    const int busy_ms = static_cast<int>(busy_wait_.count());
    // SQLite takes UTF-8 file names on every system (a Windows user folder
    // may well have a Greek name).
    SQLite::Database db(path_to_utf8(path_), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_ms);
    // For a new file only (a file keeps the page size it was made with, and
    // one in WAL mode cannot change it): 100,000 profiles hold about seven
    // million index rows, and with 16 KiB pages replacing them all takes
    // about 22 s against 36-41 s with SQLite's 4 KiB, for a few milliseconds
    // more per single save.
    db.exec("PRAGMA page_size = 16384");
    db.exec("PRAGMA foreign_keys = ON");
    // Deleted and replaced rows (payloads, index tokens) are overwritten with
    // zeros in the file, whatever SQLite was built to do by default (Debian's
    // is on, SQLite's own default and the Windows build's are off).
    db.exec("PRAGMA secure_delete = ON");
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA busy_timeout = " + std::to_string(busy_ms));
    // Every operation starts with an empty page cache; a search of a common
    // name touches a few thousand index pages, each of which it should read
    // only once (the cache fills only as far as pages are read).
    db.exec("PRAGMA cache_size = -65536");
    return db;
}

void EncryptedProfileDatabase::_initialize() const {
    auto db = _connect();
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const char* statement : {CREATE_METADATA_TABLE, CREATE_PROFILES_TABLE, CREATE_SEARCH_INDEX_TABLE,
                                  CREATE_LOOKUP_INDEX, CREATE_UPDATED_INDEX})
        db.exec(statement);

    SQLite::Statement version(db, "SELECT value FROM metadata WHERE key = 'schema_version'");
    if (version.executeStep()) {
        if (text_of(version.getColumn(0)) != std::to_string(DATABASE_SCHEMA_VERSION))
            throw LargeProfileDatabaseError(MESSAGE_SCHEMA_VERSION);
    } else {
        SQLite::Statement insert(db, "INSERT INTO metadata (key, value) VALUES ('schema_version', ?)");
        const std::string digits = std::to_string(DATABASE_SCHEMA_VERSION);
        insert.bind(1, digits.data(), static_cast<int>(digits.size()));
        insert.exec();
    }

    SQLite::Statement key(db, "SELECT 1 FROM metadata WHERE key = 'search_key'");
    if (key.executeStep()) {
        // A key sealed for another user or under another key file: say so
        // now, not on every later search and save.
        _search_key(db, protection_);
    } else {
        Bytes raw = secure_random_bytes(SEARCH_KEY_BYTES);
        WipedOnExit<Bytes> wipe_raw(raw);
        const Bytes protected_key = protection_.protect(raw);
        SQLite::Statement insert(db, "INSERT INTO metadata (key, value) VALUES ('search_key', ?)");
        insert.bind(1, protected_key.data(), static_cast<int>(protected_key.size()));
        insert.exec();
    }
    transaction.commit();
}

std::int64_t EncryptedProfileDatabase::count() const {
    return guarded(MESSAGE_COUNT, path_, [&] {
        auto db = _connect();
        return count_profiles(db);
    });
}

std::optional<CredentialProfile> EncryptedProfileDatabase::get(
    const std::optional<std::string>& profile_id) const {
    if (!profile_id || profile_id->empty()) return std::nullopt;
    return guarded(MESSAGE_GET, path_, [&]() -> std::optional<CredentialProfile> {
        auto db = _connect();
        SQLite::Statement query(db,
                                "SELECT profile_id, encrypted_payload FROM profiles WHERE profile_id = ?");
        query.bind(1, *profile_id);
        if (!query.executeStep()) return std::nullopt;
        return profile_of(query, protection_);
    });
}

void EncryptedProfileDatabase::upsert(const CredentialProfile& profile) const {
    guarded(MESSAGE_SAVE, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const std::string profile_id = trim(profile.profile_id);
        if (!profile_exists(db, profile_id) && count_profiles(db) >= max_profiles_)
            throw LargeProfileDatabaseError(limit_reached_message(max_profiles_));
        const SearchKey key = _search_key(db, protection_);
        const std::int64_t timestamp = next_timestamp(db);
        CredentialProfile validated = _validate_credential_profile(profile);
        const Bytes payload = serialize_profile(validated, protection_);

        SQLite::Statement store(
            db,
            "INSERT INTO profiles (profile_id, encrypted_payload, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?3) ON CONFLICT (profile_id) DO UPDATE SET "
            "encrypted_payload = excluded.encrypted_payload, updated_at = excluded.updated_at");
        store.bind(1, validated.profile_id);
        store.bind(2, payload.data(), static_cast<int>(payload.size()));
        store.bind(3, static_cast<std::int64_t>(timestamp));
        store.exec();

        SQLite::Statement remove_rows(db, "DELETE FROM profile_search_index WHERE profile_id = ?");
        remove_rows.bind(1, validated.profile_id);
        remove_rows.exec();
        BlindTokenHasher hasher(key.bytes());
        IndexRowWriter(db).insert(validated.profile_id, _index_rows(hasher, validated));
        transaction.commit();
    });
}

void EncryptedProfileDatabase::delete_profile(const std::string& profile_id) const {
    guarded(MESSAGE_DELETE, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement remove(db, "DELETE FROM profiles WHERE profile_id = ?");
        remove.bind(1, profile_id);
        remove.exec();
        clear_default_if(db, profile_id);
        transaction.commit();
        recency_->forget();
    });
}

void EncryptedProfileDatabase::clear() const {
    guarded(MESSAGE_CLEAR, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Under a key that cannot unseal this database, its profiles may still
        // be readable with the right one: keep them.
        _search_key(db, protection_);
        remove_all_profiles(db);
        set_default_profile_id(db, std::nullopt);
        transaction.commit();
        recency_->forget();
    });
}

void EncryptedProfileDatabase::set_default_profile_id(SQLite::Database& db,
                                                      const std::optional<std::string>& profile_id) {
    if (!profile_id || !profile_exists(db, *profile_id)) {
        db.exec("DELETE FROM metadata WHERE key = 'default_profile_id'");
        return;
    }
    SQLite::Statement store(db,
                            "INSERT INTO metadata (key, value) VALUES ('default_profile_id', ?) "
                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    store.bind(1, profile_id->data(), static_cast<int>(profile_id->size()));
    store.exec();
}

std::optional<std::string> EncryptedProfileDatabase::get_default_profile_id(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT value FROM metadata WHERE key = 'default_profile_id'");
    if (!query.executeStep()) return std::nullopt;
    return text_of(query.getColumn(0));
}

void EncryptedProfileDatabase::set_default_profile_id(const std::optional<std::string>& profile_id) const {
    guarded(MESSAGE_SET_DEFAULT, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        set_default_profile_id(db, profile_id);
        transaction.commit();
    });
}

std::optional<std::string> EncryptedProfileDatabase::get_default_profile_id() const {
    return guarded(MESSAGE_GET_DEFAULT, path_, [&] {
        auto db = _connect();
        return get_default_profile_id(db);
    });
}

bool EncryptedProfileDatabase::protected_files_copied() const {
    return guarded(MESSAGE_GET_STATE, path_, [&] {
        auto db = _connect();
        SQLite::Statement query(db, "SELECT 1 FROM metadata WHERE key = 'protected_files_copied'");
        return query.executeStep();
    });
}

void EncryptedProfileDatabase::mark_protected_files_copied() const {
    guarded(MESSAGE_SET_STATE, path_, [&] {
        auto db = _connect();
        db.exec("INSERT OR IGNORE INTO metadata (key, value) VALUES ('protected_files_copied', '1')");
    });
}

std::vector<CredentialProfile> EncryptedProfileDatabase::search(std::string_view query,
                                                                std::int64_t limit) const {
    const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, MAX_SEARCH_RESULT_LIMIT));
    const std::optional<std::string> tax_number = tax_number_digits(query);
    const std::string normalized = normalized_search_value(tax_number ? *tax_number : query);
    return guarded(MESSAGE_SEARCH, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db);
        std::vector<CredentialProfile> found;
        if (normalized.empty()) {
            SQLite::Statement newest(
                db, "SELECT profile_id, encrypted_payload FROM profiles ORDER BY updated_at DESC LIMIT ?");
            newest.bind(1, static_cast<std::int64_t>(wanted));
            while (newest.executeStep()) found.push_back(profile_of(newest, protection_));
            transaction.commit();
            return found;
        }

        std::vector<std::string> ranked;  // profile ids
        {
            const SearchKey key = _search_key(db, protection_);
            BlindTokenHasher hasher(key.bytes());
            SearchCandidates candidates(db, *recency_);
            std::unordered_set<std::string> listed;
            const auto add = [&](std::vector<std::string> ids) {
                for (auto& id : ids)
                    if (ranked.size() < wanted && listed.insert(id).second) ranked.push_back(std::move(id));
            };
            // A one-word text gives the fields' own ranking alone; several words
            // also find each word at the start of a different field, a full
            // name (last and first name) before everything else.
            const auto search_text = [&](const std::string& text) {
                const auto words =
                    word_matches(candidates, hasher, split_white_space(text), wanted - ranked.size());
                add(candidates.newest(words.full_name, wanted - ranked.size()));
                for (const auto& field : SEARCH_FIELDS) {
                    if (ranked.size() >= wanted) break;
                    add(candidates.field_matches(field.priority, hasher.token(field.priority, text),
                                                 wanted - ranked.size()));
                }
                for (const auto& group : words.others) add(candidates.newest(group, wanted - ranked.size()));
            };
            search_text(normalized);
            // Greek typed on the Latin layout: the text as typed first (user
            // names are Latin), then what the same keys spell in Greek.
            if (const auto greek = greek_layout_form(query); greek && ranked.size() < wanted) {
                const std::string normalized_greek = normalized_search_value(*greek);
                if (!normalized_greek.empty() && normalized_greek != normalized)
                    search_text(normalized_greek);
            }
            // Punctuation between words ("ιωαννου, μαρια"): after the text as
            // typed (a user name or e-mail keeps its dots), the words alone.
            if (const auto words = punctuation_as_blanks(query); words && ranked.size() < wanted) {
                const std::string normalized_words = normalized_search_value(*words);
                if (!normalized_words.empty() && normalized_words != normalized) search_text(normalized_words);
            }
        }
        if (ranked.empty()) return found;

        // Only the returned profiles are decrypted.
        std::string placeholders;
        for (std::size_t i = 0; i < ranked.size(); ++i) placeholders += i == 0 ? "?" : ",?";
        SQLite::Statement payloads(
            db,
            "SELECT profile_id, encrypted_payload FROM profiles WHERE profile_id IN (" + placeholders + ")");
        for (std::size_t i = 0; i < ranked.size(); ++i)
            payloads.bindNoCopy(static_cast<int>(i + 1), ranked[i]);
        std::unordered_map<std::string, CredentialProfile> by_id;
        while (payloads.executeStep()) {
            CredentialProfile profile = profile_of(payloads, protection_);
            by_id.emplace(profile.profile_id, std::move(profile));
        }
        transaction.commit();
        for (const auto& id : ranked)
            if (auto profile = by_id.find(id); profile != by_id.end())
                found.push_back(std::move(profile->second));
        return found;
    });
}

void EncryptedProfileDatabase::prepare_search() const {
    guarded(MESSAGE_SEARCH, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db);
        recency_->current(db);
        transaction.commit();
    });
}

std::vector<CredentialProfile> EncryptedProfileDatabase::all_profiles() const {
    return guarded(MESSAGE_ALL, path_, [&] {
        auto db = _connect();
        SQLite::Transaction transaction(db);
        std::vector<CredentialProfile> profiles;
        SQLite::Statement query(db, "SELECT profile_id, encrypted_payload FROM profiles ORDER BY created_at");
        while (query.executeStep()) profiles.push_back(profile_of(query, protection_));
        transaction.commit();
        return profiles;
    });
}

}  // namespace pelora
