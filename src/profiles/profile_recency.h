#pragma once
// Every stored profile's id with its `updated_at`, kept between operations so
// that a search ranks thousands of matches (a one-letter prefix, a common
// first name) without looking each of them up in the profiles' own indexes
// again: with the connection of each operation starting from an empty page
// cache, those lookups were most of a search's time.
//
// A snapshot is read from the two small indexes of the profiles table (the
// ids and the update times; never a payload) and is only ever used inside a
// read transaction whose stamp equals the snapshot's own. The stamp is the
// newest `updated_at` with the largest row id: every write of a profile gives
// it an `updated_at` above all stored ones, so any saved, inserted or
// imported profile changes the stamp, and what was written since a snapshot
// is what lies above its newest time (read again in a few pages after a
// save, instead of every profile). A deletion may leave the stamp unchanged,
// but a deleted id is no longer found by any search, so the snapshot's entry
// for it is never asked for; after a deletion through this cache's object
// the whole snapshot is read again, as the next write may then get a time
// below the snapshot's newest. An id that a snapshot does not know means that
// the snapshot is older than the transaction: the caller reads a new one.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelora::profile_database {

struct RecencyStamp {
    std::optional<std::int64_t> newest_updated_at;  // nothing: no profile stored
    std::int64_t largest_rowid = 0;
    bool operator==(const RecencyStamp&) const = default;
};

// What a transaction sees now; two lookups down the right edge of a B-tree.
RecencyStamp recency_stamp(SQLite::Database& db);

class RecencySnapshot {
public:
    struct Recency {
        std::int64_t updated_at;
        std::int64_t rowid;  // orders equal update times, as the table stores them
    };

    // Reads every stored profile of `db`'s transaction.
    static std::shared_ptr<const RecencySnapshot> read(SQLite::Database& db);

    const RecencyStamp& stamp() const { return stamp_; }

    // This snapshot brought up to `stamp` from the profiles written since
    // it; nothing when there are too many of them or the newest time went
    // back (profiles were deleted), and a whole read costs less or is needed.
    std::shared_ptr<const RecencySnapshot> updated(SQLite::Database& db, const RecencyStamp& stamp) const;

    // The recency of each of `sorted_ids` (ascending byte order), in their
    // order; false when an id is not in the snapshot (then `found` is left
    // partly filled).
    bool find(const std::vector<std::string>& sorted_ids, std::vector<Recency>& found) const;

private:
    static constexpr std::size_t MAX_UPDATED_PROFILES = 1000;

    // An id's first eight bytes as a big-endian number, zero-padded: two ids
    // whose keys differ compare as their keys do, so most comparisons of a
    // search's thousands of ids touch neither ids_ nor memcmp.
    using IdKey = std::uint64_t;
    static IdKey key_of(std::string_view id);

    struct Entry {
        IdKey key;
        std::uint32_t offset;  // of the id in ids_
        std::uint32_t size;
        Recency recency;
    };
    std::string_view id_of(const Entry& entry) const {
        return std::string_view(ids_).substr(entry.offset, entry.size);
    }
    // Whether `entry` sorts before the id `id` whose key is `key`.
    bool before(const Entry& entry, IdKey key, std::string_view id) const {
        return entry.key != key ? entry.key < key : id_of(entry) < id;
    }
    // Appends `id` to ids_ as a new entry; false when ids_ would outgrow its offsets.
    bool append(std::string_view id, const Recency& recency, std::vector<Entry>& entries);

    RecencyStamp stamp_;
    std::string ids_;             // every id, one after the other
    std::vector<Entry> entries_;  // ascending by id
};

// The latest snapshot read by any operation of one database object; shared
// by the threads that use the object, so it is taken and replaced under a lock
// held only for that.
class RecencyCache {
public:
    // The kept snapshot when its stamp is the transaction's, else a new one.
    std::shared_ptr<const RecencySnapshot> current(SQLite::Database& db);
    // A new snapshot, for a transaction that found an id the current one lacks.
    std::shared_ptr<const RecencySnapshot> reread(SQLite::Database& db);
    // After profiles were deleted: the next search reads a whole snapshot.
    void forget();

private:
    std::shared_ptr<const RecencySnapshot> keep(std::shared_ptr<const RecencySnapshot> snapshot);

    std::mutex mutex_;
    std::shared_ptr<const RecencySnapshot> kept_;
};

}  // namespace pelora::profile_database
