// Ranking a field's matches needs each match's `updated_at`. The lookup
// index gives profile ids; their update times come from the recency snapshot
// kept between operations (profile_recency.h), so a common first name's
// thousands of matches cost one pass over a sorted list instead of one
// look-up each in the profiles' indexes.
#include "profiles/profile_database_search.h"

#include <algorithm>
#include <map>

namespace pelora::profile_database {

const char* const ID_LOOKUP_QUERY =
    "SELECT profile_id FROM profile_search_index INDEXED BY idx_profile_search_lookup "
    "WHERE field_priority = ?1 AND token_hash = ?2 AND match_kind = ?3 ORDER BY profile_id";

namespace {

std::string text_of(const SQLite::Column& column) {
    return std::string(static_cast<const char*>(column.getBlob()),
                       static_cast<std::size_t>(column.getBytes()));
}

}  // namespace

SearchCandidates::SearchCandidates(SQLite::Database& db, RecencyCache& recency)
    : db_(db), recency_(recency), ids_(db, ID_LOOKUP_QUERY) {}

SortedIds SearchCandidates::ids_with_row(int field_priority, int match_kind, const BlindToken& token) {
    ids_.bind(1, field_priority);
    ids_.bindNoCopy(2, token.data(), static_cast<int>(token.size()));
    ids_.bind(3, match_kind);
    SortedIds ids;
    while (ids_.executeStep()) ids.push_back(text_of(ids_.getColumn(0)));
    ids_.reset();
    return ids;
}

std::vector<std::string> SearchCandidates::newest(const SortedIds& ids, std::size_t wanted) {
    if (ids.empty() || wanted == 0) return {};
    if (!snapshot_) snapshot_ = recency_.current(db_);
    std::vector<RecencySnapshot::Recency> recency;
    if (!snapshot_->find(ids, recency)) {
        // Written since the snapshot was read, by another connection.
        snapshot_ = recency_.reread(db_);
        if (!snapshot_->find(ids, recency)) throw std::runtime_error("a found profile has no row");
    }
    std::vector<std::size_t> order(ids.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Newest first; equal times in row order.
    const std::size_t kept = std::min(wanted, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          const auto& x = recency[a];
                          const auto& y = recency[b];
                          return x.updated_at != y.updated_at ? x.updated_at > y.updated_at
                                                              : x.rowid < y.rowid;
                      });
    std::vector<std::string> newest;
    newest.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) newest.push_back(ids[order[i]]);
    return newest;
}

std::vector<std::string> SearchCandidates::field_matches(int field_priority, const BlindToken& token,
                                                         std::size_t wanted) {
    const SortedIds whole = ids_with_row(field_priority, MATCH_WHOLE_VALUE, token);
    SortedIds prefix = ids_with_row(field_priority, MATCH_PREFIX, token);
    // A profile with both kinds ranks by the whole value.
    if (!whole.empty()) {
        SortedIds only_prefix;
        only_prefix.reserve(prefix.size());
        std::set_difference(prefix.begin(), prefix.end(), whole.begin(), whole.end(),
                            std::back_inserter(only_prefix));
        prefix = std::move(only_prefix);
    }
    std::vector<std::string> ranked = newest(whole, wanted);
    for (auto& id : newest(prefix, wanted - ranked.size())) ranked.push_back(std::move(id));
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
            matches.full_name = std::move(full_name);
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
    matches.full_name = std::move(full_name);
    for (auto& [fields, ids] : others) matches.others.push_back(std::move(ids));
    return matches;
}

}  // namespace pelora::profile_database
