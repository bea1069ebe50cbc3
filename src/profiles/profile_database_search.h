#pragma once
// The ranked matches of one search field (EncryptedProfileDatabase::search).
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profiles/blind_index.h"

namespace pelora::profile_database {

// The profiles with an index row of a priority (?1) and token (?2), as
// (match kind, row id of the profile), whole-value rows first. It reads only
// idx_profile_search_lookup and the profiles' key index, never a profile row.
extern const char* const FIELD_LOOKUP_QUERY;

// The statements of one search, prepared once on the search's connection
// and used for every field it looks at.
class FieldRanking {
public:
    explicit FieldRanking(SQLite::Database& db);

    // Up to `wanted` row ids of the profiles with an index row of this
    // priority and token: whole-value matches before prefix matches, each
    // newest first.
    std::vector<std::int64_t> ranked_matches(int field_priority, const BlindToken& token, std::size_t wanted);

private:
    std::vector<std::int64_t> newest_by_reading(const std::vector<std::int64_t>& rowids, std::size_t wanted);
    std::vector<std::int64_t> newest_by_walking(const std::vector<std::int64_t>& rowids, std::size_t wanted);
    // About how many profiles are stored, read once per search when needed.
    std::int64_t stored();

    SQLite::Database& db_;
    SQLite::Statement lookup_;
    SQLite::Statement updated_;
    std::optional<SQLite::Statement> walk_;
    std::optional<std::int64_t> stored_;
};

// The profiles in which every word (normalized) begins a different one of
// the search fields, found from the blind index of each word and intersected
// in SQL: those whose words fall on the last and the first name, and then the
// others, each newest first (the others by their best fields first).
struct WordMatches {
    std::vector<std::int64_t> full_name;
    std::vector<std::int64_t> others;
};
WordMatches word_matches(SQLite::Database& db, BlindTokenHasher& hasher, const std::vector<std::string>& words);

}  // namespace pelora::profile_database
