/*
 * Gives a search the update time and row id of each profile it found, from a sorted in-memory list
 * instead of per-profile queries. RecencyCache::current compares the kept snapshot's stamp with
 * the transaction's, reuses the snapshot when they match, otherwise tries to patch a copy, and
 * falls back to reading everything. A published snapshot is never changed, so threads can go on
 * using one while another replaces it. Binary search, patching and merging all depend on entries_
 * staying in ascending byte order of the ids.
 */
#include "profiles/profile_recency.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pelora::profile_database {

// The outer SELECT yields one row even for an empty table, where both MAX values are NULL; the
// stamp then keeps no time and row id 0.
RecencyStamp recency_stamp(SQLite::Database& db) {
    SQLite::Statement query(
        db, "SELECT (SELECT MAX(updated_at) FROM profiles), (SELECT MAX(rowid) FROM profiles)");
    query.executeStep();
    RecencyStamp stamp;
    if (!query.getColumn(0).isNull()) stamp.newest_updated_at = query.getColumn(0).getInt64();
    if (!query.getColumn(1).isNull()) stamp.largest_rowid = query.getColumn(1).getInt64();
    return stamp;
}

namespace {

// The two scans below read every stored profile; SQLite's own calls keep
// them at the cost of the pages they read (the wrapper's columns each take a
// reference to the statement).
class RawScan {
public:
    RawScan(SQLite::Database& db, const char* sql) : db_(db) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db.getHandle(), sql, -1, &statement, nullptr));
        statement_.reset(statement);
    }
    // SQLITE_DONE is the normal end; any other result that is not a row throws, so a failed scan
    // can't pass for a shorter table.
    bool step() {
        const int result = sqlite3_step(statement_.get());
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) check(result);
        return false;
    }
    sqlite3_stmt* get() const { return statement_.get(); }

private:
    void check(int result) const {
        if (result != SQLITE_OK) throw SQLite::Exception(db_.getHandle(), result);
    }
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    SQLite::Database& db_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Marks row ids without a profile in the table of update times that read() builds.
constexpr std::int64_t NOT_STORED = std::numeric_limits<std::int64_t>::min();

}  // namespace

// "ab" gives 0x6162000000000000. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the earlier ones. Ids that share their first eight bytes get equal keys, so
// equal keys never prove equal ids.
RecencySnapshot::IdKey RecencySnapshot::key_of(std::string_view id) {
    IdKey key = 0;
    for (std::size_t i = 0; i < sizeof(IdKey); ++i)
        key = (key << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0U);
    return key;
}

// The target list is a parameter because updated() gathers new entries apart from the sorted ones.
// On false, neither ids_ nor `entries` has changed.
bool RecencySnapshot::append(std::string_view id, const Recency& recency, std::vector<Entry>& entries) {
    if (ids_.size() + id.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    entries.push_back({key_of(id), static_cast<std::uint32_t>(ids_.size()),
                       static_cast<std::uint32_t>(id.size()), recency});
    ids_.append(id);
    return true;
}

std::shared_ptr<const RecencySnapshot> RecencySnapshot::read(SQLite::Database& db) {
    auto snapshot = std::make_shared<RecencySnapshot>();
    snapshot->stamp_ = recency_stamp(db);
    // Both scans read an index alone: idx_profiles_updated (update time and
    // row id) and the primary key's index (id and row id). Row ids are dense
    // unless many profiles were deleted, so the update times are looked up by
    // position; the limit on stored profiles keeps the table small.
    const std::int64_t largest_rowid = snapshot->stamp_.largest_rowid;
    // Bounds the table below: 2^26 slots of 8 bytes are 512 MiB.
    if (largest_rowid > std::int64_t{1} << 26)
        throw std::length_error("row ids too large for the recency snapshot");
    // One slot per row id from 0 up: with rows 1, 2 and 5 there are six slots, and 0, 3 and 4 stay
    // NOT_STORED.
    std::vector<std::int64_t> updated_at(static_cast<std::size_t>(largest_rowid) + 1, NOT_STORED);
    RawScan updated(db, "SELECT rowid, updated_at FROM profiles INDEXED BY idx_profiles_updated");
    std::size_t stored = 0;
    while (updated.step()) {
        const std::int64_t rowid = sqlite3_column_int64(updated.get(), 0);
        if (rowid < 0 || rowid > largest_rowid) throw std::runtime_error("row id beyond the largest one");
        updated_at[static_cast<std::size_t>(rowid)] = sqlite3_column_int64(updated.get(), 1);
        ++stored;
    }

    // ORDER BY delivers the entries already sorted, so they are appended without a sort of their
    // own.
    RawScan ids(db, "SELECT profile_id, rowid FROM profiles ORDER BY profile_id");
    snapshot->entries_.reserve(stored);
    while (ids.step()) {
        // SQLite's pointer holds only until the next step; append copies the bytes before that.
        const auto* id = static_cast<const char*>(sqlite3_column_blob(ids.get(), 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(ids.get(), 0));
        const std::int64_t rowid = sqlite3_column_int64(ids.get(), 1);
        if (rowid < 0 || rowid > largest_rowid || updated_at[static_cast<std::size_t>(rowid)] == NOT_STORED)
            throw std::runtime_error("profile row without its update time");
        if (!snapshot->append(std::string_view(id, size),
                              {updated_at[static_cast<std::size_t>(rowid)], rowid}, snapshot->entries_))
            throw std::length_error("profile ids too long for the recency snapshot");
    }
    return snapshot;
}

// `from` only moves forward, so an id out of order would be reported as missing. A repeated id is
// found again, since `from` stays on its entry.
bool RecencySnapshot::find(const std::vector<std::string>& sorted_ids, std::vector<Recency>& found) const {
    found.clear();
    found.reserve(sorted_ids.size());
    auto from = entries_.begin();
    for (const std::string& id : sorted_ids) {
        const IdKey key = key_of(id);
        const auto before_id = [&](const Entry& entry, const std::string& wanted) {
            return before(entry, key, wanted);
        };
        // The ids ascend and lie close together when there are many of them:
        // gallop from where the last one was found, then search the last step.
        std::ptrdiff_t step = 1;
        while (step < entries_.end() - from && before_id(from[step - 1], id)) step *= 2;
        // For an id five entries past `from`, step grows 1, 2, 4, 8 and stops as from[7] is not
        // before it; only from+4 up to from+8 is then searched. Everything below from + step / 2
        // is already known to sort before the id.
        const auto to = step < entries_.end() - from ? from + step : entries_.end();
        from = std::lower_bound(from + step / 2, to, id, before_id);
        if (from == entries_.end() || from->key != key || id_of(*from) != id) return false;
        found.push_back(from->recency);
    }
    return true;
}

std::shared_ptr<const RecencySnapshot> RecencySnapshot::updated(SQLite::Database& db,
                                                                const RecencyStamp& stamp) const {
    if (!stamp_.newest_updated_at || !stamp.newest_updated_at ||
        *stamp.newest_updated_at < *stamp_.newest_updated_at)
        return nullptr;
    // What was written since: the newest end of idx_profiles_updated, and one
    // profile row per written profile for its id.
    SQLite::Statement written(
        db,
        "SELECT profile_id, updated_at, rowid FROM profiles INDEXED BY idx_profiles_updated "
        "WHERE updated_at > ? ORDER BY updated_at DESC LIMIT ?");
    written.bind(1, *stamp_.newest_updated_at);
    // One row more than the maximum is enough to tell that there are too many, without reading the
    // rest.
    written.bind(2, static_cast<std::int64_t>(MAX_UPDATED_PROFILES + 1));
    // Works on a copy, as other threads may be searching this snapshot.
    auto snapshot = std::make_shared<RecencySnapshot>(*this);
    snapshot->stamp_ = stamp;
    std::vector<Entry> added;
    std::size_t count = 0;
    while (written.executeStep()) {
        if (++count > MAX_UPDATED_PROFILES) return nullptr;
        const std::string id = written.getColumn(0).getString();
        const Recency recency{written.getColumn(1).getInt64(), written.getColumn(2).getInt64()};
        const IdKey key = key_of(id);
        const auto entry = std::lower_bound(
            snapshot->entries_.begin(), snapshot->entries_.end(), id,
            [&](const Entry& e, const std::string& wanted) { return snapshot->before(e, key, wanted); });
        // A profile saved again keeps its id and so its place; only its time and row id are
        // replaced.
        if (entry != snapshot->entries_.end() && snapshot->id_of(*entry) == id) {
            entry->recency = recency;
            continue;
        }
        // New entries wait in `added`, because appending them to entries_ here would break the
        // order that the next lower_bound needs. Entries hold offsets, not pointers, so they
        // survive ids_ being reallocated as it grows.
        if (!snapshot->append(id, recency, added)) return nullptr;
    }
    if (!added.empty()) {
        const auto by_id = [&](const Entry& a, const Entry& b) {
            return snapshot->before(a, b.key, snapshot->id_of(b));
        };
        // Sorting only the new entries and merging them in one pass avoids sorting the whole list
        // again.
        std::sort(added.begin(), added.end(), by_id);
        std::vector<Entry> merged;
        merged.reserve(snapshot->entries_.size() + added.size());
        std::merge(snapshot->entries_.begin(), snapshot->entries_.end(), added.begin(), added.end(),
                   std::back_inserter(merged), by_id);
        snapshot->entries_ = std::move(merged);
    }
    return snapshot;
}

// The lock covers only the copy of the pointer, not the queries. Two threads may therefore both
// build a snapshot; each gets its own back, and the last one stored is kept.
std::shared_ptr<const RecencySnapshot> RecencyCache::current(SQLite::Database& db) {
    const RecencyStamp stamp = recency_stamp(db);
    std::shared_ptr<const RecencySnapshot> kept;
    {
        std::lock_guard lock(mutex_);
        kept = kept_;
    }
    if (kept && kept->stamp() == stamp) return kept;
    if (kept)
        if (auto updated = kept->updated(db, stamp)) return keep(std::move(updated));
    return reread(db);
}

// Searches already holding the snapshot keep it alive through their own pointer.
void RecencyCache::forget() {
    std::lock_guard lock(mutex_);
    kept_.reset();
}

// The read finishes before the lock is taken, and if it throws, the kept snapshot stays as it was.
std::shared_ptr<const RecencySnapshot> RecencyCache::reread(SQLite::Database& db) {
    return keep(RecencySnapshot::read(db));
}

std::shared_ptr<const RecencySnapshot> RecencyCache::keep(std::shared_ptr<const RecencySnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    kept_ = snapshot;
    // Returns the caller's own snapshot, not kept_, which another thread may replace with that of
    // a different transaction.
    return snapshot;
}

}  // namespace pelora::profile_database
