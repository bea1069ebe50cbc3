// Ranking a field's matches needs each match's `updated_at`. The lookup
// index gives profile ids; their update times come from the recency snapshot
// kept between operations (profile_recency.h), so a common first name's
// thousands of matches cost one pass over a sorted list instead of one
// look-up each in the profiles' indexes.
#include "profiles/profile_database_search.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string_view>

namespace pelora::profile_database {

const char* const ID_LOOKUP_QUERY =
    "SELECT profile_id FROM profile_search_index INDEXED BY idx_profile_search_lookup "
    "WHERE field_priority = ?1 AND token_hash = ?2 AND match_kind = ?3 ORDER BY profile_id";

SearchCandidates::SearchCandidates(SQLite::Database& db, RecencyCache& recency)
    : db_(db), recency_(recency), ids_(db, ID_LOOKUP_QUERY) {}

template <class Add>
void SearchCandidates::each_id_with_row(int field_priority, int match_kind, const BlindToken& token,
                                        Add add) {
    ids_.bind(1, field_priority);
    ids_.bindNoCopy(2, token.data(), static_cast<int>(token.size()));
    ids_.bind(3, match_kind);
    while (ids_.executeStep()) {
        const auto column = ids_.getColumn(0);
        add(std::string_view(static_cast<const char*>(column.getBlob()),
                             static_cast<std::size_t>(column.getBytes())));
    }
    ids_.reset();
}

SortedIds SearchCandidates::ids_with_row(int field_priority, int match_kind, const BlindToken& token) {
    SortedIds ids;
    each_id_with_row(field_priority, match_kind, token, [&](std::string_view id) { ids.emplace_back(id); });
    return ids;
}

IdList SearchCandidates::id_list(int field_priority, int match_kind, const BlindToken& token) {
    IdList ids;
    each_id_with_row(field_priority, match_kind, token, [&](std::string_view id) { ids.add(id); });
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

// Whether one word begins with the other: two such words may both begin the
// same word of a value, so they need different fields. Two others that begin
// words of one field begin two different words of it ("μαρια ελενη").
bool prefix_related(std::string_view a, std::string_view b) { return a.starts_with(b) || b.starts_with(a); }

void assign(const std::vector<std::vector<int>>& fields_of_word, const std::vector<std::string>& words,
            std::size_t word, std::vector<int>& taken, Assignment& result) {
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
        bool free = true;
        for (std::size_t earlier = 0; earlier < taken.size() && free; ++earlier)
            free = taken[earlier] != field || !prefix_related(words[earlier], words[word]);
        if (!free) continue;
        taken.push_back(field);
        assign(fields_of_word, words, word + 1, taken, result);
        taken.pop_back();
    }
}

// Bits in SEARCH_FIELDS order: all fields, and the last and the first name.
constexpr unsigned ALL_FIELDS = (1U << SEARCH_FIELDS.size()) - 1;
constexpr unsigned NAME_FIELDS = (1U << 0) | (1U << 2);
static_assert(SEARCH_FIELDS[0].priority == LAST_NAME_PRIORITY &&
              SEARCH_FIELDS[2].priority == FIRST_NAME_PRIORITY);

// An id with, per word so far, the fields (bits in SEARCH_FIELDS order) that
// the word begins. The id points into the IdList it was read into.
struct Candidate {
    std::string_view id;
    std::array<unsigned, SEARCH_FIELDS.size()> fields_of_word{};
};

// The ids a search reads, each list in one buffer: a common word finds tens
// of thousands of profiles, and an allocation per id cost more than reading it.
using IdLists = std::deque<IdList>;

// The ids of one word with the fields (of `fields`) it begins in each, in id order.
std::vector<std::pair<std::string_view, unsigned>> ids_of_word(SearchCandidates& candidates,
                                                               BlindTokenHasher& hasher,
                                                               const std::string& word, unsigned fields,
                                                               IdLists& lists) {
    std::vector<std::pair<std::string_view, unsigned>> merged, next;
    for (std::size_t field = 0; field < SEARCH_FIELDS.size(); ++field) {
        if ((fields & (1U << field)) == 0) continue;
        // Prefix rows only: every word that begins a value has one.
        const IdList& ids = lists.emplace_back(candidates.id_list(
            SEARCH_FIELDS[field].priority, MATCH_PREFIX, hasher.token(SEARCH_FIELDS[field].priority, word)));
        const unsigned bit = 1U << field;
        next.clear();
        next.reserve(merged.size() + ids.size());
        auto a = merged.begin();
        std::size_t b = 0;
        while (a != merged.end() || b != ids.size()) {
            if (b == ids.size() || (a != merged.end() && a->first < ids[b])) {
                next.push_back(*a++);
            } else if (a == merged.end() || ids[b] < a->first) {
                next.emplace_back(ids[b++], bit);
            } else {
                next.emplace_back(a->first, a->second | bit);
                ++a;
                ++b;
            }
        }
        std::swap(merged, next);
    }
    return merged;
}

// The profiles that every word finds in one of `fields`, with the fields of each word.
std::vector<Candidate> found_by_every_word(SearchCandidates& candidates, BlindTokenHasher& hasher,
                                           const std::vector<std::string>& words, unsigned fields,
                                           IdLists& lists) {
    std::vector<Candidate> found;
    for (std::size_t word = 0; word < words.size(); ++word) {
        const auto ids = ids_of_word(candidates, hasher, words[word], fields, lists);
        if (word == 0) {
            found.reserve(ids.size());
            for (const auto& [id, bits] : ids) found.push_back({id, {bits}});
        } else {
            // Keep the ids that this word finds as well.
            std::size_t kept = 0;
            auto next = ids.begin();
            for (const auto& candidate : found) {
                while (next != ids.end() && next->first < candidate.id) ++next;
                if (next == ids.end()) break;
                if (next->first != candidate.id) continue;
                found[kept] = candidate;
                found[kept++].fields_of_word[word] = next->second;
            }
            found.resize(kept);
        }
        if (found.empty()) break;
    }
    return found;
}

Assignment best_assignment(const Candidate& candidate, const std::vector<std::string>& words) {
    std::vector<std::vector<int>> fields_of_word;
    for (std::size_t word = 0; word < words.size(); ++word) {
        auto& fields = fields_of_word.emplace_back();
        for (std::size_t field = 0; field < SEARCH_FIELDS.size(); ++field)
            if (candidate.fields_of_word[word] & (1U << field))
                fields.push_back(SEARCH_FIELDS[field].priority);
    }
    Assignment assignment;
    std::vector<int> taken;
    assign(fields_of_word, words, 0, taken, assignment);
    return assignment;
}

// best_assignment, worked out once per pattern of fields: thousands of
// candidates share a handful of patterns.
class Assignments {
public:
    explicit Assignments(const std::vector<std::string>& words) : words_(words) {}
    const Assignment& of(const Candidate& candidate) {
        auto [entry, added] = known_.try_emplace(candidate.fields_of_word);
        if (added) entry->second = best_assignment(candidate, words_);
        return entry->second;
    }

private:
    const std::vector<std::string>& words_;
    std::map<std::array<unsigned, SEARCH_FIELDS.size()>, Assignment> known_;
};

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
        IdLists lists;
        Assignments assignments(words);
        SortedIds full_name;
        for (const auto& candidate : found_by_every_word(candidates, hasher, words, NAME_FIELDS, lists))
            if (assignments.of(candidate).full_name) full_name.emplace_back(candidate.id);
        if (full_name.size() >= wanted) {
            matches.full_name = std::move(full_name);
            return matches;
        }
    }

    IdLists lists;
    Assignments assignments(words);
    SortedIds full_name;
    std::map<std::vector<int>, SortedIds> others;
    for (const auto& candidate : found_by_every_word(candidates, hasher, words, ALL_FIELDS, lists)) {
        const Assignment& assignment = assignments.of(candidate);
        if (assignment.best.empty()) continue;  // two words would need the same field
        if (assignment.full_name)
            full_name.emplace_back(candidate.id);
        else
            others[assignment.best].emplace_back(candidate.id);
    }
    matches.full_name = std::move(full_name);
    for (auto& [fields, ids] : others) matches.others.push_back(std::move(ids));
    return matches;
}

}  // namespace pelora::profile_database
