/*
 * Turns profiles into protected JSON blobs and back, and supplies the schema, timestamps, row
 * counts and index writes that the import builds on. The functions taking a database start no
 * transaction of their own. The import opens one, loads the search key, clears the tables when
 * replacing, then counts rows and picks a base timestamp before it writes. Plaintext buffers are
 * handed to wiping guards, and an unreadable key or payload surfaces as LargeProfileDatabaseError
 * with its cause nested inside. On POSIX systems the database files are also restricted to their
 * owner.
 */
#include "profiles/profile_database_internal.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
// Ending in profile_id lets a token lookup read the ids from the index alone. The import's
// duplicate check names this index with INDEXED BY, which fails if it is absent, so that check has
// to finish before the import drops it.
const char* const CREATE_LOOKUP_INDEX =
    "CREATE INDEX IF NOT EXISTS idx_profile_search_lookup "
    "ON profile_search_index (field_priority, token_hash, match_kind, profile_id)";
const char* const CREATE_UPDATED_INDEX = "CREATE INDEX IF NOT EXISTS idx_profiles_updated ON profiles (updated_at DESC)";

SearchKey _search_key(SQLite::Database& db, const ProtectionPair& protection) {
    SQLite::Statement query(db, "SELECT value FROM metadata WHERE key = 'search_key'");
    if (!query.executeStep()) throw LargeProfileDatabaseError(MESSAGE_KEY_MISSING);
    const auto column = query.getColumn(0);
    const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
    // SQLite returns a null pointer for a zero-length blob, which becomes an empty span here. The
    // bytes belong to the statement, so they must be used before it is stepped again or reset.
    const std::span<const std::uint8_t> blob(data, data == nullptr ? 0 : static_cast<std::size_t>(column.getBytes()));
    Bytes key;
    try {
        key = protection.unprotect(blob);
    } catch (const std::exception&) {
        std::throw_with_nested(LargeProfileDatabaseError(MESSAGE_KEY_UNPROTECT));
    }
    if (key.size() != SEARCH_KEY_BYTES) {
        // Even a key of the wrong length is unprotected key material, so it is wiped before the
        // throw.
        secure_wipe(key);
        throw LargeProfileDatabaseError(MESSAGE_KEY_INVALID);
    }
    return SearchKey(std::move(key));
}

Bytes serialize_profile(const CredentialProfile& validated, const ProtectionPair& protection) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    JsonWipedOnExit wipe_payload(payload);
    // ordered_json keeps its members in a vector. The version takes one of the six slots and
    // leaves five for profile fields; a sixth field would need a larger number here.
    payload.get_ref<nlohmann::ordered_json::object_t&>().reserve(6);  // never copied by growing
    payload["version"] = 1;
    auto fields = credential_profile_to_json(validated);
    // Moving the values leaves no second copy in `fields`, which has no wiping guard, while
    // `payload` has one.
    for (auto field = fields.begin(); field != fields.end(); ++field) payload[field.key()] = std::move(field.value());
    std::string text = dump_secret_json(payload);
    WipedOnExit<std::string> wipe_text(text);
    return protection.protect(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

CredentialProfile _deserialize_profile(const void* blob, int size, const ProtectionPair& protection,
                                       std::string_view row_id) {
    try {
        const auto* data = static_cast<const std::uint8_t*>(blob);
        Bytes plain = protection.unprotect(std::span(data, data == nullptr ? 0 : static_cast<std::size_t>(size)));
        WipedOnExit<Bytes> wipe_plain(plain);
        auto parsed = parse_stored_json(plain);
        if (!parsed || !parsed->is_object()) throw InvalidValueError("payload is not an object");
        JsonWipedOnExit wipe_parsed(*parsed);
        const auto version = parsed->find("version");
        // The integer test comes first because the JSON library compares across number types: 1.0
        // would equal 1.
        if (version == parsed->end() || !version->is_number_integer() || *version != 1)
            throw InvalidValueError("unknown payload version");
        auto profile = credential_profile_from_json(*parsed);
        // The payload carries its own id, so a blob stored under a different row is rejected even
        // though it unprotects and parses.
        if (profile.profile_id != row_id) {
            secure_wipe(profile.password);
            throw InvalidValueError("payload of another profile");
        }
        return profile;
    } catch (const std::exception&) {
        std::throw_with_nested(LargeProfileDatabaseError(MESSAGE_PAYLOAD));
    }
}

// Stays above every stored updated_at even if the clock was set back: with a newest value of 1000
// and a clock at 900 it returns 1001. The import then adds list positions, giving 1001, 1002 and
// so on.
std::int64_t next_timestamp(SQLite::Database& db) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    SQLite::Statement newest(db, "SELECT MAX(updated_at) FROM profiles");
    // An aggregate without GROUP BY yields one row even over an empty table, where MAX is null.
    newest.executeStep();
    if (newest.getColumn(0).isNull()) return now;
    return std::max(now, newest.getColumn(0).getInt64() + 1);
}

std::int64_t count_profiles(SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT COUNT(*) FROM profiles");
    query.executeStep();
    return query.getColumn(0).getInt64();
}

IndexRowWriter::IndexRowWriter(SQLite::Database& db) : db_(db), statements_(INDEX_ROWS_PER_STATEMENT) {}

// Prepares one statement per row count on first use and keeps it for the writer's lifetime.
// row_count must lie between 1 and INDEX_ROWS_PER_STATEMENT, since it selects slot row_count - 1.
SQLite::Statement& IndexRowWriter::statement_for(std::size_t row_count) {
    auto& statement = statements_[row_count - 1];
    if (!statement) {
        // OR FAIL instead of the default ABORT: a statement that may abort
        // half-way through several rows makes SQLite copy every page it
        // touches to a statement journal first, so that it can undo just
        // that statement (at 100,000 profiles, over 18 GB of journal writes
        // per import). Every caller runs inside a transaction that a failure
        // rolls back whole, so undoing one statement alone is never needed.
        std::string sql =
            "INSERT OR FAIL INTO profile_search_index (profile_id, field_priority, match_kind, token_hash) VALUES ";
        // Each plain ? takes the next number after the highest so far, so two rows read (?1, ?2,
        // ?3, ?4), (?1, ?5, ?6, ?7) and share one id.
        for (std::size_t row = 0; row < row_count; ++row)
            sql += row == 0 ? "(?1, ?, ?, ?)" : ", (?1, ?, ?, ?)";
        statement = std::make_unique<SQLite::Statement>(db_, sql);
    }
    return *statement;
}

// Writes full chunks, then one shorter statement for the remainder; an empty list writes nothing.
// A repeated row breaks the primary key and throws.
void IndexRowWriter::insert(const std::string& profile_id, const std::vector<IndexRow>& rows) {
    for (std::size_t first = 0; first < rows.size(); first += INDEX_ROWS_PER_STATEMENT) {
        const std::size_t count = std::min(INDEX_ROWS_PER_STATEMENT, rows.size() - first);
        SQLite::Statement& statement = statement_for(count);
        statement.bindNoCopy(1, profile_id);
        for (std::size_t i = 0; i < count; ++i) {
            const IndexRow& row = rows[first + i];
            // Parameter 1 is the id, so row 0 uses 2 to 4 and row 1 uses 5 to 7.
            const int column = 2 + static_cast<int>(i) * 3;
            statement.bind(column, row.field_priority);
            statement.bind(column + 1, row.match_kind);
            statement.bindNoCopy(column + 2, row.token_hash.data(), static_cast<int>(row.token_hash.size()));
        }
        statement.exec();
        statement.reset();
        // The id and hashes were bound by pointer, so the cached statement must not keep them once
        // the caller's data may be gone.
        statement.clearBindings();
    }
}

#ifndef _WIN32
namespace {

[[noreturn]] void fail_with_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Takes group and others' rights away from a file of ours, if it exists.
void make_owner_only(const std::filesystem::path& file) {
    // O_NOFOLLOW refuses a symbolic link as the last path component. Checking and changing through
    // one descriptor keeps both on the same file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        fail_with_errno("cannot open " + file.filename().string());
    }
    struct stat status {};
    // Succeeds without a change if another user owns the file or group and others already have no
    // rights. Otherwise only the owner's bits stay: 0644 becomes 0600.
    const bool ok = ::fstat(fd, &status) == 0 &&
                    (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ||
                     ::fchmod(fd, status.st_mode & S_IRWXU) == 0);
    const int saved = errno;
    ::close(fd);
    // close may overwrite errno, which fail_with_errno reads.
    errno = saved;
    if (!ok) fail_with_errno("cannot protect " + file.filename().string());
}

}  // namespace
#endif

void prepare_private_files(const std::filesystem::path& database_path) {
#ifdef _WIN32
    if (database_path.has_parent_path()) std::filesystem::create_directories(database_path.parent_path());
#else
    const std::filesystem::path folder = database_path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path());
        // Only the last folder is created with owner-only rights; its parents get the default
        // ones. EEXIST is accepted because another process may create the folder after the check
        // above.
        if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            fail_with_errno("cannot create the data folder");
    }
    // Creating the file before SQLite opens it sets its mode from the start. An existing file
    // keeps its content and mode, so the loop below still has to tighten it.
    const int fd =
        ::open(database_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) fail_with_errno("cannot create the database file");
    ::close(fd);
    // Files left open to others by older versions are closed to them now.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::path file = database_path;
        file += suffix;
        make_owner_only(file);
    }
#endif
}

void remove_all_profiles(SQLite::Database& db) {
    // Dropping the child table first leaves `profiles` without dependants,
    // so its own DELETE needs no per-row cascade.
    db.exec("DROP INDEX IF EXISTS idx_profile_search_lookup");
    db.exec("DROP TABLE IF EXISTS profile_search_index");
    db.exec("DELETE FROM profiles");
    db.exec(CREATE_SEARCH_INDEX_TABLE);
    // Recreated even though a large import drops it again: the merge check and that DROP, which
    // has no IF EXISTS, both expect it to be there.
    db.exec(CREATE_LOOKUP_INDEX);
}

}  // namespace pelora::profile_database
