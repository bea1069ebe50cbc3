// Ranking a field's matches needs each match's `updated_at`, which lives in
// the profile rows. There are two ways to get it:
// - read the row of every match: one random page of the profiles table per
//   match, which costs in proportion to the matches;
// - walk idx_profiles_updated from the newest (a few hundred entries per
//   page, read in order) and pick the matches as they come, which costs in
//   proportion to how far the last wanted match lies.
// A common first name matches thousands of profiles, and then the wanted
// ones turn up early in the walk; a full surname matches a few dozen, whose
// rows are cheaper to read. Each list takes the cheaper way.
#include "profiles/profile_database_search.h"

#include <algorithm>
#include <map>

namespace pelora::profile_database {

const char* const ID_LOOKUP_QUERY =
    "SELECT profile_id FROM profile_search_index INDEXED BY idx_profile_search_lookup "
    "WHERE field_priority = ?1 AND token_hash = ?2 AND match_kind = ?3 ORDER BY profile_id";
const char* const ROWID_LOOKUP_QUERY =
    "SELECT p.rowid FROM profile_search_index AS i INDEXED BY idx_profile_search_lookup "
    "JOIN profiles AS p ON p.profile_id = i.profile_id "
    "WHERE i.field_priority = ?1 AND i.token_hash = ?2 AND i.match_kind = ?3";

namespace {

// A read row costs about as much as this many walked index entries (a page
// read against a step within a page already read).
constexpr std::int64_t ROW_READ_COST = 20;

std::string text_of(const SQLite::Column& column) {
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<std::size_t>(column.getBytes()));
}

void bind_row(SQLite::Statement& statement, int field_priority, int match_kind, const BlindToken& token) {
    statement.bind(1, field_priority);
    statement.bindNoCopy(2, token.data(), static_cast<int>(token.size()));
    statement.bind(3, match_kind);
}

}  // namespace

SearchCandidates::SearchCandidates(SQLite::Database& db)
    : db_(db), ids_(db, ID_LOOKUP_QUERY), rowids_(db, ROWID_LOOKUP_QUERY) {}

std::int64_t SearchCandidates::stored() {
    if (!stored_) {
        // The largest row id: as good as the count for choosing, and read
        // from one path of the table instead of a scan of it.
        SQLite::Statement count(db_, "SELECT MAX(rowid) FROM profiles");
        count.executeStep();
        stored_ = count.getColumn(0).getInt64();
    }
    return *stored_;
}

SortedIds SearchCandidates::ids_with_row(int field_priority, int match_kind, const BlindToken& token) {
    bind_row(ids_, field_priority, match_kind, token);
    SortedIds ids;
    while (ids_.executeStep()) ids.push_back(text_of(ids_.getColumn(0)));
    ids_.reset();
    return ids;
}

SortedRowids SearchCandidates::rowids_with_row(int field_priority, int match_kind, const BlindToken& token) {
    bind_row(rowids_, field_priority, match_kind, token);
    SortedRowids rowids;
    while (rowids_.executeStep()) rowids.push_back(rowids_.getColumn(0).getInt64());
    rowids_.reset();
    std::sort(rowids.begin(), rowids.end());
    return rowids;
}

SortedRowids SearchCandidates::rowids_of(const SortedIds& ids) {
    if (!rowid_of_) rowid_of_.emplace(db_, "SELECT rowid FROM profiles WHERE profile_id = ?");
    SortedRowids rowids;
    rowids.reserve(ids.size());
    for (const std::string& id : ids) {  // in id order: the id index is read front to back
        rowid_of_->bind(1, id);
        if (rowid_of_->executeStep()) rowids.push_back(rowid_of_->getColumn(0).getInt64());
        rowid_of_->reset();
    }
    std::sort(rowids.begin(), rowids.end());
    return rowids;
}

std::vector<std::int64_t> SearchCandidates::newest_by_reading(const SortedRowids& rowids,
                                                              std::size_t wanted) {
    if (!updated_) updated_.emplace(db_, "SELECT updated_at FROM profiles WHERE rowid = ?");
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (updated_at, rowid)
    rows.reserve(rowids.size());
    for (const std::int64_t rowid : rowids) {  // in row order: the table is read front to back
        updated_->bind(1, rowid);
        if (updated_->executeStep()) rows.emplace_back(updated_->getColumn(0).getInt64(), rowid);
        updated_->reset();
    }
    // Newest first; equal times in row order, as the walk meets them.
    const std::size_t kept = std::min(wanted, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end(),
                      [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    std::vector<std::int64_t> newest;
    newest.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) newest.push_back(rows[i].second);
    return newest;
}

std::vector<std::int64_t> SearchCandidates::newest_by_walking(const SortedRowids& rowids,
                                                              std::size_t wanted) {
    if (!walk_)
        walk_.emplace(db_,
                      "SELECT rowid FROM profiles INDEXED BY idx_profiles_updated ORDER BY updated_at DESC");
    std::vector<std::int64_t> newest;
    while (newest.size() < wanted && walk_->executeStep()) {
        const std::int64_t rowid = walk_->getColumn(0).getInt64();
        if (std::binary_search(rowids.begin(), rowids.end(), rowid)) newest.push_back(rowid);
    }
    walk_->reset();
    return newest;
}

std::vector<std::int64_t> SearchCandidates::newest(const SortedRowids& rowids, std::size_t wanted) {
    if (rowids.empty() || wanted == 0) return {};
    const auto matches = static_cast<std::int64_t>(rowids.size());
    const std::int64_t read_cost = ROW_READ_COST * matches;
    // Matches spread over the stored profiles: the last wanted one lies
    // about stored * wanted / matches entries down the walk.
    const std::int64_t walk_cost =
        rowids.size() <= wanted ? stored() : stored() * static_cast<std::int64_t>(wanted) / matches;
    return walk_cost < read_cost ? newest_by_walking(rowids, wanted) : newest_by_reading(rowids, wanted);
}

std::vector<std::int64_t> SearchCandidates::field_matches(int field_priority, const BlindToken& token,
                                                          std::size_t wanted) {
    const SortedRowids whole = rowids_with_row(field_priority, MATCH_WHOLE_VALUE, token);
    SortedRowids prefix = rowids_with_row(field_priority, MATCH_PREFIX, token);
    // A profile with both kinds ranks by the whole value.
    if (!whole.empty()) {
        SortedRowids only_prefix;
        only_prefix.reserve(prefix.size());
        std::set_difference(prefix.begin(), prefix.end(), whole.begin(), whole.end(),
                            std::back_inserter(only_prefix));
        prefix = std::move(only_prefix);
    }
    std::vector<std::int64_t> ranked = newest(whole, wanted);
    for (const auto rowid : newest(prefix, wanted - ranked.size())) ranked.push_back(rowid);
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

// An id with, per word so far, the fields (bits in SEARCH_FIELDS order) that the word begins.
struct Candidate {
    std::string id;
    std::vector<unsigned> fields_of_word;
};

// Bits in SEARCH_FIELDS order: all fields, and the last and the first name.
constexpr unsigned ALL_FIELDS = (1U << SEARCH_FIELDS.size()) - 1;
constexpr unsigned NAME_FIELDS = (1U << 0) | (1U << 2);
static_assert(SEARCH_FIELDS[0].priority == LAST_NAME_PRIORITY &&
              SEARCH_FIELDS[2].priority == FIRST_NAME_PRIORITY);

// The ids of one word with the fields (of `fields`) it begins in each, in id order.
std::vector<std::pair<std::string, unsigned>> ids_of_word(SearchCandidates& candidates,
                                                          BlindTokenHasher& hasher, const std::string& word,
                                                          unsigned fields) {
    std::vector<std::pair<std::string, unsigned>> merged;
    for (std::size_t field = 0; field < SEARCH_FIELDS.size(); ++field) {
        if ((fields & (1U << field)) == 0) continue;
        // Prefix rows only: every word that begins a value has one.
        SortedIds ids = candidates.ids_with_row(SEARCH_FIELDS[field].priority, MATCH_PREFIX,
                                                hasher.token(SEARCH_FIELDS[field].priority, word));
        const unsigned bit = 1U << field;
        std::vector<std::pair<std::string, unsigned>> next;
        next.reserve(merged.size() + ids.size());
        auto a = merged.begin();
        auto b = ids.begin();
        while (a != merged.end() || b != ids.end()) {
            if (b == ids.end() || (a != merged.end() && a->first < *b)) {
                next.push_back(std::move(*a++));
            } else if (a == merged.end() || *b < a->first) {
                next.emplace_back(std::move(*b++), bit);
            } else {
                next.emplace_back(std::move(a->first), a->second | bit);
                ++a;
                ++b;
            }
        }
        merged = std::move(next);
    }
    return merged;
}

// The profiles that every word finds in one of `fields`, with the fields of each word.
std::vector<Candidate> found_by_every_word(SearchCandidates& candidates, BlindTokenHasher& hasher,
                                           const std::vector<std::string>& words, unsigned fields) {
    std::vector<Candidate> found;
    for (std::size_t word = 0; word < words.size(); ++word) {
        auto ids = ids_of_word(candidates, hasher, words[word], fields);
        if (word == 0) {
            for (auto& [id, bits] : ids) found.push_back({std::move(id), {bits}});
        } else {
            // Keep the ids that this word finds as well.
            std::vector<Candidate> kept;
            auto next = ids.begin();
            for (auto& candidate : found) {
                while (next != ids.end() && next->first < candidate.id) ++next;
                if (next == ids.end()) break;
                if (next->first != candidate.id) continue;
                candidate.fields_of_word.push_back(next->second);
                kept.push_back(std::move(candidate));
            }
            found = std::move(kept);
        }
        if (found.empty()) break;
    }
    return found;
}

Assignment best_assignment(const Candidate& candidate) {
    std::vector<std::vector<int>> fields_of_word;
    for (const unsigned bits : candidate.fields_of_word) {
        auto& fields = fields_of_word.emplace_back();
        for (std::size_t field = 0; field < SEARCH_FIELDS.size(); ++field)
            if (bits & (1U << field)) fields.push_back(SEARCH_FIELDS[field].priority);
    }
    Assignment assignment;
    std::vector<int> taken;
    assign(fields_of_word, 0, taken, assignment);
    return assignment;
}

}  // namespace

WordMatches word_matches(SearchCandidates& candidates, BlindTokenHasher& hasher,
                         const std::vector<std::string>& words, std::size_t wanted) {
    WordMatches matches;
    if (words.size() < 2 || words.size() > SEARCH_FIELDS.size()) return matches;
    if (words.size() == 2) {
        // Whether two words make a full name depends on the two name fields
        // alone. A common first name with a common surname's first letters
        // fills the list with full names; the other fields (a label holds
        // the whole name again) are then not read at all.
        SortedIds full_name;
        for (auto& candidate : found_by_every_word(candidates, hasher, words, NAME_FIELDS))
            if (best_assignment(candidate).full_name) full_name.push_back(std::move(candidate.id));
        if (full_name.size() >= wanted) {
            matches.full_name = candidates.rowids_of(full_name);
            return matches;
        }
    }

    SortedIds full_name;
    std::map<std::vector<int>, SortedIds> others;
    for (auto& candidate : found_by_every_word(candidates, hasher, words, ALL_FIELDS)) {
        const Assignment assignment = best_assignment(candidate);
        if (assignment.best.empty()) continue;  // two words would need the same field
        if (assignment.full_name)
            full_name.push_back(std::move(candidate.id));
        else
            others[assignment.best].push_back(std::move(candidate.id));
    }
    matches.full_name = candidates.rowids_of(full_name);
    for (const auto& [fields, ids] : others) matches.others.push_back(candidates.rowids_of(ids));
    return matches;
}

}  // namespace pelora::profile_database
