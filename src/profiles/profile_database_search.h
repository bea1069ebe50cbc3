#pragma once
// The candidates of EncryptedProfileDatabase::search and their order, found
// from the blind index alone: profile ids, never a decrypted payload.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/blind_index.h"
#include "profiles/profile_recency.h"

namespace pelora::profile_database {

// The ids of the profiles with an index row of a priority (?1), token (?2)
// and kind (?3), in id order. It reads idx_profile_search_lookup alone.
extern const char* const ID_LOOKUP_QUERY;

// Profile ids in ascending byte order, as the lookup index lists them.
using SortedIds = std::vector<std::string>;

// Profile ids in ascending byte order, kept in one buffer.
class IdList {
public:
    void add(std::string_view id) {
        chars_.append(id);
        ends_.push_back(chars_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_).substr(begin, ends_[i] - begin);
    }

private:
    std::string chars_;
    std::vector<std::size_t> ends_;
};

// The statements of one search, prepared once on the search's connection,
// and the recency snapshot of its transaction, read when first needed.
class SearchCandidates {
public:
    SearchCandidates(SQLite::Database& db, RecencyCache& recency);

    // The profiles with an index row of this priority, kind and token.
    SortedIds ids_with_row(int field_priority, int match_kind, const BlindToken& token);
    IdList id_list(int field_priority, int match_kind, const BlindToken& token);

    // Up to `wanted` of the profiles, newest `updated_at` first.
    std::vector<std::string> newest(const SortedIds& ids, std::size_t wanted);

    // Up to `wanted` profiles found by a field: whole-value matches before
    // prefix matches, each newest first.
    std::vector<std::string> field_matches(int field_priority, const BlindToken& token, std::size_t wanted);

private:
    SQLite::Database& db_;
    RecencyCache& recency_;
    SQLite::Statement ids_;
    std::shared_ptr<const RecencySnapshot> snapshot_;

    // Calls `add` with each id of the profiles with such a row, in id order.
    template <class Add>
    void each_id_with_row(int field_priority, int match_kind, const BlindToken& token, Add add);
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
    SortedIds full_name;
    std::vector<SortedIds> others;
};
WordMatches word_matches(SearchCandidates& candidates, BlindTokenHasher& hasher,
                         const std::vector<std::string>& words, std::size_t wanted);

}  // namespace pelora::profile_database
