// Ranking a field's matches needs each match's `updated_at`, which lives in
// the profile rows. There are two ways to get it:
// - read the row of every match: one random page of the profiles table per
//   match, which costs in proportion to the matches;
// - walk idx_profiles_updated from the newest (a few hundred entries per
//   page, read in order) and pick the matches as they come, which costs in
//   proportion to how far the last wanted match lies.
// A common first name matches thousands of profiles, and then the wanted
// ones turn up early in the walk; a full surname matches a few dozen, whose
// rows are cheaper to read. Each kind of match takes the cheaper way.
#include "profiles/profile_database_search.h"

#include <algorithm>

namespace pelora::profile_database {

const char* const FIELD_LOOKUP_QUERY =
    "SELECT i.match_kind, p.rowid FROM profile_search_index AS i INDEXED BY idx_profile_search_lookup "
    "JOIN profiles AS p ON p.profile_id = i.profile_id "
    "WHERE i.field_priority = ?1 AND i.token_hash = ?2";

namespace {

// A read row costs about as much as this many walked index entries (a page
// read against a step within a page already read).
constexpr std::int64_t ROW_READ_COST = 20;

}  // namespace

FieldRanking::FieldRanking(SQLite::Database& db)
    : db_(db),
      lookup_(db, FIELD_LOOKUP_QUERY),
      updated_(db, "SELECT updated_at FROM profiles WHERE rowid = ?") {}

std::int64_t FieldRanking::stored() {
    if (!stored_) {
        // The largest row id: as good as the count for choosing, and read
        // from one path of the table instead of a scan of it.
        SQLite::Statement count(db_, "SELECT MAX(rowid) FROM profiles");
        count.executeStep();
        stored_ = count.getColumn(0).getInt64();
    }
    return *stored_;
}

std::vector<std::int64_t> FieldRanking::newest_by_reading(const std::vector<std::int64_t>& rowids,
                                                          std::size_t wanted) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranked;  // (updated_at, rowid)
    ranked.reserve(rowids.size());
    std::vector<std::int64_t> in_file_order = rowids;
    std::sort(in_file_order.begin(), in_file_order.end());
    for (const std::int64_t rowid : in_file_order) {
        updated_.bind(1, rowid);
        if (updated_.executeStep()) ranked.emplace_back(updated_.getColumn(0).getInt64(), rowid);
        updated_.reset();
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::int64_t> newest;
    for (std::size_t i = 0; i < ranked.size() && i < wanted; ++i) newest.push_back(ranked[i].second);
    return newest;
}

std::vector<std::int64_t> FieldRanking::newest_by_walking(const std::vector<std::int64_t>& rowids,
                                                          std::size_t wanted) {
    std::vector<std::int64_t> matching = rowids;
    std::sort(matching.begin(), matching.end());
    if (!walk_)
        walk_.emplace(db_,
                      "SELECT rowid FROM profiles INDEXED BY idx_profiles_updated ORDER BY updated_at DESC");
    std::vector<std::int64_t> newest;
    while (newest.size() < wanted && walk_->executeStep()) {
        const std::int64_t rowid = walk_->getColumn(0).getInt64();
        if (std::binary_search(matching.begin(), matching.end(), rowid)) newest.push_back(rowid);
    }
    walk_->reset();
    return newest;
}

std::vector<std::int64_t> FieldRanking::ranked_matches(int field_priority, const BlindToken& token,
                                                       std::size_t wanted) {
    lookup_.bind(1, field_priority);
    lookup_.bindNoCopy(2, token.data(), static_cast<int>(token.size()));
    // Rows come whole-value first; a profile with both kinds ranks by the first.
    std::vector<std::int64_t> by_kind[2];
    while (lookup_.executeStep())
        by_kind[lookup_.getColumn(0).getInt() == MATCH_WHOLE_VALUE ? 0 : 1].push_back(
            lookup_.getColumn(1).getInt64());
    lookup_.reset();
    if (!by_kind[0].empty() && !by_kind[1].empty()) {
        std::vector<std::int64_t> whole = by_kind[0];
        std::sort(whole.begin(), whole.end());
        std::erase_if(by_kind[1], [&](std::int64_t rowid) {
            return std::binary_search(whole.begin(), whole.end(), rowid);
        });
    }

    std::vector<std::int64_t> ranked;
    for (const auto& group : by_kind) {
        const std::size_t still_wanted = wanted - ranked.size();
        if (still_wanted == 0 || group.empty()) continue;
        const auto matches = static_cast<std::int64_t>(group.size());
        const std::int64_t read_cost = ROW_READ_COST * matches;
        // Matches spread over the stored profiles: the last wanted one lies
        // about stored * wanted / matches entries down the walk.
        const bool walk = read_cost > stored() ||
                          (group.size() > still_wanted &&
                           stored() * static_cast<std::int64_t>(still_wanted) / matches < read_cost);
        const auto newest =
            walk ? newest_by_walking(group, still_wanted) : newest_by_reading(group, still_wanted);
        ranked.insert(ranked.end(), newest.begin(), newest.end());
    }
    return ranked;
}

}  // namespace pelora::profile_database
