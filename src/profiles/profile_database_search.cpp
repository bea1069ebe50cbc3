// Ranking a field's matches needs each match's `updated_at`, which lives in
// the profile rows, one random page read per match. A short prefix matches
// thousands of profiles; then it is cheaper to walk idx_profiles_updated from
// the newest (an index of a few hundred pages, read in order) and pick the
// matches as they come: at that density the first `wanted` turn up early.
#include "profiles/profile_database_search.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <unordered_map>

namespace pelora::profile_database {

const char* const FIELD_LOOKUP_QUERY =
    "SELECT p.rowid, i.profile_id, MIN(i.match_kind) "
    "FROM profile_search_index AS i INDEXED BY idx_profile_search_lookup "
    "JOIN profiles AS p ON p.profile_id = i.profile_id "
    "WHERE i.field_priority = ?1 AND i.token_hash = ?2 GROUP BY i.profile_id";

namespace {

// From this many matches on, walking the newest-first index costs less than
// reading every match's row: at 1% density 100 results lie within about
// 10000 index entries, cheaper than 1000 row reads.
constexpr std::size_t WALK_MIN_MATCHES = 1000;

struct Match {
    std::string profile_id;
    int kind;
};

std::vector<std::string> rank_by_reading_rows(SQLite::Database& db, const std::unordered_map<std::int64_t, Match>& matches,
                                              std::size_t wanted) {
    struct Ranked {
        int kind;
        std::int64_t updated_at;
        const std::string* profile_id;
    };
    std::vector<std::int64_t> rowids;
    for (const auto& [rowid, match] : matches) rowids.push_back(rowid);
    std::sort(rowids.begin(), rowids.end());  // rows in file order
    SQLite::Statement updated(db, "SELECT updated_at FROM profiles WHERE rowid = ?");
    std::vector<Ranked> ranked;
    for (const auto rowid : rowids) {
        updated.bind(1, static_cast<std::int64_t>(rowid));
        if (updated.executeStep()) {
            const auto& match = matches.at(rowid);
            ranked.push_back({match.kind, updated.getColumn(0).getInt64(), &match.profile_id});
        }
        updated.reset();
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.updated_at > b.updated_at;
    });
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < ranked.size() && i < wanted; ++i) ids.push_back(*ranked[i].profile_id);
    return ids;
}

std::vector<std::string> rank_by_walking_newest(SQLite::Database& db,
                                                const std::unordered_map<std::int64_t, Match>& matches,
                                                std::size_t wanted) {
    const auto whole_total = static_cast<std::size_t>(
        std::count_if(matches.begin(), matches.end(), [](const auto& entry) { return entry.second.kind == MATCH_WHOLE_VALUE; }));
    const std::size_t whole_wanted = std::min(whole_total, wanted);
    const std::size_t prefix_wanted = std::min(matches.size() - whole_total, wanted - whole_wanted);
    std::vector<std::string> whole, prefix;
    SQLite::Statement newest(db, "SELECT rowid FROM profiles INDEXED BY idx_profiles_updated ORDER BY updated_at DESC");
    while ((whole.size() < whole_wanted || prefix.size() < prefix_wanted) && newest.executeStep()) {
        const auto match = matches.find(newest.getColumn(0).getInt64());
        if (match == matches.end()) continue;
        if (match->second.kind == MATCH_WHOLE_VALUE) {
            if (whole.size() < whole_wanted) whole.push_back(match->second.profile_id);
        } else if (prefix.size() < prefix_wanted) {
            prefix.push_back(match->second.profile_id);
        }
    }
    whole.insert(whole.end(), prefix.begin(), prefix.end());
    return whole;
}

}  // namespace

std::vector<std::string> ranked_field_matches(SQLite::Database& db, int field_priority, const BlindToken& token,
                                              std::size_t wanted) {
    SQLite::Statement lookup(db, FIELD_LOOKUP_QUERY);
    lookup.bind(1, field_priority);
    lookup.bindNoCopy(2, token.data(), static_cast<int>(token.size()));
    std::unordered_map<std::int64_t, Match> matches;
    while (lookup.executeStep())
        matches.emplace(lookup.getColumn(0).getInt64(), Match{lookup.getColumn(1).getString(), lookup.getColumn(2).getInt()});
    if (matches.size() < WALK_MIN_MATCHES) return rank_by_reading_rows(db, matches, wanted);
    return rank_by_walking_newest(db, matches, wanted);
}

}  // namespace pelora::profile_database
