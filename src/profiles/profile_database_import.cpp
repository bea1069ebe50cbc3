// import_profiles: the bulk path of the profile database. Decisions (skips,
// the limit, repeated ids) are all taken first, in the given order; the
// writes then go in profile-id order, so both the profile rows and the index
// rows are appended at the end of their B-trees instead of scattered.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <future>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "platform/thread_priority.h"
#include "profiles/large_profile_database.h"
#include "profiles/profile_database_internal.h"
#include "profiles/profile_recency.h"

namespace pelora {

using namespace profile_database;

namespace {

// Below this many written profiles, keeping the lookup index up to date row
// by row costs less than building it again.
constexpr std::size_t LOOKUP_INDEX_REBUILD_MIN = 1000;
// The page cache of the import connection (negative: KiB), large enough to
// keep the growing edges of both B-trees in memory while the rows are written.
constexpr const char* IMPORT_CACHE_SIZE = "PRAGMA cache_size = -262144";
// While the lookup index is built. SQLite sorts the index entries in runs of
// the cache's size and merges the runs; runs that fit the processor's caches
// sort about a third faster than one run of a quarter gigabyte, whose linked
// list is walked in random order, and take that quarter gigabyte less memory.
constexpr const char* LOOKUP_SORT_CACHE_SIZE = "PRAGMA cache_size = -4096";
// The sort runs on the import's own thread. Sorter helper threads
// (PRAGMA threads) made an import into an empty file a few seconds faster
// but took both processor cores from the window while the index was sorted:
// its event loop then stalled for up to 76 ms at a time during a window
// import, against 30 ms without them, and the window import took as long.

// Profiles prepared per step of the write pipeline.
constexpr std::size_t WRITE_BATCH = 2000;

// One profile to write: the last given version of its id, and the positions
// of its first and last occurrence (its created_at and updated_at offsets).
struct PlannedProfile {
    const CredentialProfile* profile;
    std::int64_t first_position;
    std::int64_t last_position;
};

class ImportPlan {
public:
    ImportPlan(SQLite::Database& db, const SearchKey& key, bool merge, std::int64_t stored,
               std::int64_t limit)
        : db_(db), hasher_(key.bytes()), merge_(merge), stored_(stored), limit_(limit) {}

    // Returns false when the profile is skipped as already stored.
    bool add(const CredentialProfile& profile, std::int64_t position) {
        if (merge_ && is_stored(profile)) return false;
        if (stored_ + imported_ >= limit_) throw LargeProfileDatabaseError(import_over_limit_message(limit_));
        ++imported_;
        auto [entry, inserted] = by_id_.try_emplace(profile.profile_id, planned_.size());
        if (inserted)
            planned_.push_back({&profile, position, position});
        else
            planned_[entry->second] = {&profile, planned_[entry->second].first_position, position};
        if (merge_) usernames_.insert(username_token(profile));
        return true;
    }

    std::size_t imported() const { return static_cast<std::size_t>(imported_); }

    // The profiles to write, sorted by id.
    std::vector<PlannedProfile> sorted_by_id() const {
        std::vector<PlannedProfile> sorted = planned_;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.profile->profile_id < b.profile->profile_id; });
        return sorted;
    }

private:
    std::string username_token(const CredentialProfile& profile) {
        const BlindToken token =
            hasher_.token(USERNAME_FIELD_PRIORITY, normalized_search_value(profile.username));
        return std::string(token.begin(), token.end());
    }

    // A stored id, or a stored user name equal after normalization; profiles
    // taken earlier in this import count as stored.
    bool is_stored(const CredentialProfile& profile) {
        if (by_id_.count(profile.profile_id) != 0) return true;
        const std::string token = username_token(profile);
        if (usernames_.count(token) != 0) return true;
        same_id_.bind(1, profile.profile_id);
        const bool same_id = same_id_.executeStep();
        same_id_.reset();
        if (same_id) return true;
        same_username_.bind(1, USERNAME_FIELD_PRIORITY);
        same_username_.bind(2, token.data(), static_cast<int>(token.size()));
        const bool same_username = same_username_.executeStep();
        same_username_.reset();
        return same_username;
    }

    SQLite::Database& db_;
    BlindTokenHasher hasher_;
    bool merge_;
    std::int64_t stored_;
    std::int64_t limit_;
    std::int64_t imported_ = 0;
    std::vector<PlannedProfile> planned_;
    std::unordered_map<std::string, std::size_t> by_id_;
    std::unordered_set<std::string> usernames_;
    SQLite::Statement same_id_{db_, "SELECT 1 FROM profiles WHERE profile_id = ?"};
    SQLite::Statement same_username_{
        db_,
        "SELECT 1 FROM profile_search_index INDEXED BY idx_profile_search_lookup "
        "WHERE field_priority = ? AND token_hash = ? AND match_kind = 0 LIMIT 1"};
};

// A profile ready to write: its protected payload and its index rows.
struct PreparedProfile {
    Bytes payload;
    std::vector<IndexRow> rows;
};

std::vector<PreparedProfile> prepare_profiles(const SearchKey& key, const ProtectionPair& protection,
                                              std::span<const PlannedProfile> planned) {
    BlindTokenHasher hasher(key.bytes());
    std::vector<PreparedProfile> prepared;
    prepared.reserve(planned.size());
    for (const auto& entry : planned)
        prepared.push_back(
            {serialize_profile(*entry.profile, protection), _index_rows(hasher, *entry.profile)});
    return prepared;
}

// Hashing and protecting take about as long as SQLite's inserts, so the next
// batch is prepared on a second thread while this one is written.
void write_profiles(SQLite::Database& db, const SearchKey& key, const ProtectionPair& protection,
                    const std::vector<PlannedProfile>& planned, std::int64_t base_timestamp,
                    const ImportProgress& progress) {
    const std::span<const PlannedProfile> all(planned);
    auto batch_at = [&](std::size_t begin) {
        return all.subspan(begin, std::min(WRITE_BATCH, all.size() - begin));
    };
    auto prepare_at = [&](std::size_t begin) {
        // At this thread's priority: a backup job lowers its own (a Windows
        // thread would start at normal priority).
        return async_at_caller_priority(
            [&key, &protection, batch = batch_at(begin)] { return prepare_profiles(key, protection, batch); });
    };
    IndexRowWriter index_rows(db);
    SQLite::Statement store(db,
                            "INSERT INTO profiles (profile_id, encrypted_payload, created_at, updated_at) "
                            "VALUES (?, ?, ?, ?)");
    std::future<std::vector<PreparedProfile>> next;
    if (!all.empty()) next = prepare_at(0);
    for (std::size_t begin = 0; begin < all.size(); begin += WRITE_BATCH) {
        if (progress) progress(begin, all.size());
        const auto prepared = next.get();
        if (begin + WRITE_BATCH < all.size()) next = prepare_at(begin + WRITE_BATCH);
        const auto batch = batch_at(begin);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const CredentialProfile& profile = *batch[i].profile;
            store.bindNoCopy(1, profile.profile_id);
            store.bindNoCopy(2, prepared[i].payload.data(), static_cast<int>(prepared[i].payload.size()));
            store.bind(3, static_cast<std::int64_t>(base_timestamp + batch[i].first_position));
            store.bind(4, static_cast<std::int64_t>(base_timestamp + batch[i].last_position));
            store.exec();
            store.reset();
            index_rows.insert(profile.profile_id, prepared[i].rows);
        }
    }
    if (progress) progress(all.size(), all.size());
}

}  // namespace

ImportCounts EncryptedProfileDatabase::import_profiles(const std::vector<CredentialProfile>& profiles,
                                                       std::string_view mode,
                                                       const std::optional<std::string>& default_profile_id,
                                                       std::optional<std::int64_t> max_profiles,
                                                       const ImportProgress& progress) const {
    std::vector<CredentialProfile> validated;
    validated.reserve(profiles.size());
    PasswordsWipedOnExit wipe_validated(validated);
    for (const auto& profile : profiles) validated.push_back(_validate_credential_profile(profile));

    if (mode != "merge" && mode != "replace") throw InvalidValueError("Invalid import mode");
    const bool merge = mode == "merge";
    const std::int64_t limit = max_profiles ? std::min(max_profiles_, *max_profiles) : max_profiles_;
    if (limit < 1) throw InvalidValueError("Invalid profile limit");
    if (static_cast<std::int64_t>(validated.size()) > limit)
        throw LargeProfileDatabaseError(backup_too_large_message(limit));

    return guarded(MESSAGE_IMPORT, path_, [&] {
        auto db = _connect();
        db.exec(IMPORT_CACHE_SIZE);
        // Every index row written here follows its own profile row, so checking
        // its reference would only look up what was just inserted (a search of
        // the profiles' B-tree per index row); nothing here relies on the
        // cascade either. Set outside the transaction, where it takes effect.
        db.exec("PRAGMA foreign_keys = OFF");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const SearchKey key = _search_key(db, protection_);
        // Full secure delete (set by _connect): FAST spares zeroing the freed pages,
        // but the writes then grow the WAL where the zeros would have, and it
        // measured no faster over a full database while leaving old bytes in
        // the pages a growing B-tree root copies its cells into.
        if (!merge) remove_all_profiles(db);
        const std::int64_t stored = count_profiles(db);
        const std::int64_t base_timestamp = next_timestamp(db);

        ImportCounts counts;
        ImportPlan plan(db, key, merge, stored, limit);
        for (std::size_t position = 0; position < validated.size(); ++position)
            if (!plan.add(validated[position], static_cast<std::int64_t>(position))) ++counts.skipped;
        counts.imported = plan.imported();

        const auto planned = plan.sorted_by_id();
        // Both sides of the comparison are profile counts; the rebuild pays
        // for itself once the import adds about a quarter of what is stored.
        const bool rebuild_lookup = planned.size() >= LOOKUP_INDEX_REBUILD_MIN &&
                                    static_cast<std::int64_t>(planned.size()) * 4 >= stored;
        if (rebuild_lookup) db.exec("DROP INDEX idx_profile_search_lookup");
        write_profiles(db, key, protection_, planned, base_timestamp, progress);
        if (rebuild_lookup) {
            db.exec(LOOKUP_SORT_CACHE_SIZE);
            db.exec(CREATE_LOOKUP_INDEX);
        }

        set_default_profile_id(db, default_profile_id);
        transaction.commit();
        if (!merge) {
            // Every profile was replaced: the next search would read the
            // recency snapshot whole, and the window's refresh after an import
            // searches on its own thread. Read it here, on the import's.
            recency_->forget();
            try {
                SQLite::Transaction read(db);
                recency_->reread(db);
                read.commit();
            } catch (const std::exception&) {
                recency_->forget();  // the import stands; the next search reads it
            }
        }
        return counts;
    });
}

}  // namespace pelora
