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
#include <map>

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

namespace {

constexpr int LAST_NAME_PRIORITY = 0;
constexpr int FIRST_NAME_PRIORITY = 20;

// The field priorities each word can take, one field per word: whether some
// choice puts two words on the last and the first name, and the smallest
// sorted list of priorities over all choices (empty when there is none).
struct Assignment {
    bool full_name = false;
    std::vector<int> best;
};

void assign(const std::vector<std::vector<int>>& fields_of_word, std::size_t word, std::vector<int>& taken,
            Assignment& result) {
    if (word == fields_of_word.size()) {
        std::vector<int> sorted = taken;
        std::sort(sorted.begin(), sorted.end());
        if (result.best.empty() || sorted < result.best) result.best = sorted;
        const bool last = std::find(taken.begin(), taken.end(), LAST_NAME_PRIORITY) != taken.end();
        const bool first = std::find(taken.begin(), taken.end(), FIRST_NAME_PRIORITY) != taken.end();
        result.full_name = result.full_name || (last && first);
        return;
    }
    for (const int field : fields_of_word[word]) {
        if (std::find(taken.begin(), taken.end(), field) != taken.end()) continue;
        taken.push_back(field);
        assign(fields_of_word, word + 1, taken, result);
        taken.pop_back();
    }
}

}  // namespace

WordMatches word_matches(SQLite::Database& db, BlindTokenHasher& hasher,
                         const std::vector<std::string>& words) {
    WordMatches matches;
    if (words.size() < 2 || words.size() > SEARCH_FIELDS.size()) return matches;
    // Prefix rows only: every word that begins a value has one (the whole
    // value's rows would list the same profile twice).
    std::string rows;
    for (std::size_t word = 0; word < words.size(); ++word)
        for (const auto& field : SEARCH_FIELDS) {
            if (!rows.empty()) rows += " UNION ALL ";
            rows += "SELECT profile_id, " + std::to_string(field.priority) + " AS field, " +
                    std::to_string(word) +
                    " AS word FROM profile_search_index INDEXED BY idx_profile_search_lookup WHERE "
                    "field_priority = " +
                    std::to_string(field.priority) + " AND token_hash = ? AND match_kind = 1";
        }
    SQLite::Statement query(
        db, "WITH m AS (" + rows +
                ") SELECT p.rowid, p.updated_at, m.field, m.word FROM m "
                "JOIN profiles AS p ON p.profile_id = m.profile_id WHERE m.profile_id IN "
                "(SELECT profile_id FROM m GROUP BY profile_id HAVING COUNT(DISTINCT word) = " +
                std::to_string(words.size()) + ")");
    std::vector<BlindToken> tokens;
    tokens.reserve(words.size() * SEARCH_FIELDS.size());
    for (const auto& word : words)
        for (const auto& field : SEARCH_FIELDS) tokens.push_back(hasher.token(field.priority, word));
    for (std::size_t i = 0; i < tokens.size(); ++i)
        query.bindNoCopy(static_cast<int>(i + 1), tokens[i].data(), static_cast<int>(tokens[i].size()));

    struct Candidate {
        std::int64_t updated_at = 0;
        std::vector<std::vector<int>> fields_of_word;
    };
    std::map<std::int64_t, Candidate> candidates;
    while (query.executeStep()) {
        auto& candidate = candidates[query.getColumn(0).getInt64()];
        candidate.updated_at = query.getColumn(1).getInt64();
        candidate.fields_of_word.resize(words.size());
        candidate.fields_of_word[static_cast<std::size_t>(query.getColumn(3).getInt())].push_back(
            query.getColumn(2).getInt());
    }

    struct Ranked {
        std::vector<int> fields;
        std::int64_t updated_at;
        std::int64_t rowid;
    };
    std::vector<Ranked> full_name, others;
    for (const auto& [rowid, candidate] : candidates) {
        Assignment assignment;
        std::vector<int> taken;
        assign(candidate.fields_of_word, 0, taken, assignment);
        if (assignment.best.empty()) continue;  // two words would need the same field
        (assignment.full_name ? full_name : others).push_back({assignment.best, candidate.updated_at, rowid});
    }
    std::sort(full_name.begin(), full_name.end(),
              [](const Ranked& a, const Ranked& b) { return a.updated_at > b.updated_at; });
    std::sort(others.begin(), others.end(), [](const Ranked& a, const Ranked& b) {
        return a.fields != b.fields ? a.fields < b.fields : a.updated_at > b.updated_at;
    });
    for (const auto& entry : full_name) matches.full_name.push_back(entry.rowid);
    for (const auto& entry : others) matches.others.push_back(entry.rowid);
    return matches;
}

}  // namespace pelora::profile_database
