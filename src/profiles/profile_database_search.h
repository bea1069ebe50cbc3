#pragma once
// The candidates of EncryptedProfileDatabase::search and their order, found
// from the blind index alone: profile ids, never a decrypted payload.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profiles/blind_index.h"

namespace pelora::profile_database {

// The ids of the profiles with an index row of a priority (?1), token (?2)
// and kind (?3), in id order. It reads idx_profile_search_lookup alone.
extern const char* const ID_LOOKUP_QUERY;
// The same profiles as row ids: the lookup index and the profiles' id index,
// never a profile row.
extern const char* const ROWID_LOOKUP_QUERY;

// Profile ids in ascending byte order, as the lookup index lists them.
using SortedIds = std::vector<std::string>;
// Row ids of profiles in ascending order.
using SortedRowids = std::vector<std::int64_t>;

// The statements of one search, prepared once on the search's connection.
class SearchCandidates {
public:
    explicit SearchCandidates(SQLite::Database& db);

    // The profiles with an index row of this priority, kind and token.
    SortedIds ids_with_row(int field_priority, int match_kind, const BlindToken& token);
    SortedRowids rowids_with_row(int field_priority, int match_kind, const BlindToken& token);
    SortedRowids rowids_of(const SortedIds& ids);

    // Up to `wanted` of the profiles, newest `updated_at` first.
    std::vector<std::int64_t> newest(const SortedRowids& rowids, std::size_t wanted);

    // Up to `wanted` profiles found by a field: whole-value matches before
    // prefix matches, each newest first.
    std::vector<std::int64_t> field_matches(int field_priority, const BlindToken& token, std::size_t wanted);

private:
    std::vector<std::int64_t> newest_by_reading(const SortedRowids& rowids, std::size_t wanted);
    std::vector<std::int64_t> newest_by_walking(const SortedRowids& rowids, std::size_t wanted);
    // About how many profiles are stored, read once per search when needed.
    std::int64_t stored();

    SQLite::Database& db_;
    SQLite::Statement ids_;
    SQLite::Statement rowids_;
    std::optional<SQLite::Statement> rowid_of_;
    std::optional<SQLite::Statement> updated_;
    std::optional<SQLite::Statement> walk_;
    std::optional<std::int64_t> stored_;
};

// The profiles in which every word (normalized) begins a different one of
// the search fields, found from the prefix rows of each word and intersected
// as sorted id lists (one word may match tens of thousands of profiles; only
// those of the intersection are looked up further). Those whose words can
// fall on the last and the first name come first; the others are grouped by
// their best choice of fields (the sorted field priorities, compared in
// order), best group first. The caller takes the newest of each as it needs;
// when the full names alone reach `wanted`, the other groups are left empty.
struct WordMatches {
    SortedRowids full_name;
    std::vector<SortedRowids> others;
};
WordMatches word_matches(SearchCandidates& candidates, BlindTokenHasher& hasher,
                         const std::vector<std::string>& words, std::size_t wanted);

}  // namespace pelora::profile_database
