#pragma once
// The blind search index of the profile database: normalized values and their
// prefixes hashed with a secret key (HMAC-SHA256), so that the database file
// can be searched by equality without revealing any searched text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/credential_profile.h"

namespace pelora {

inline constexpr std::size_t MAX_INDEXED_VALUE_LENGTH = 160;
inline constexpr std::size_t SEARCH_KEY_BYTES = 32;
inline constexpr int MATCH_WHOLE_VALUE = 0;
inline constexpr int MATCH_PREFIX = 1;

// An indexed field and its rank: a lower priority ranks first.
struct SearchField {
    int priority;
    std::string_view name;
};
inline constexpr std::array<SearchField, 5> SEARCH_FIELDS{{
    {0, "last_name"},
    {10, "tax_id"},
    {20, "first_name"},
    {30, "label"},
    {40, "username"},
}};
inline constexpr int USERNAME_FIELD_PRIORITY = 40;

// The value of a search field of a profile (owner fields by name, or the
// label or user name).
const std::string& search_field_value(const CredentialProfile& profile, const SearchField& field);

using BlindToken = std::array<std::uint8_t, 32>;

// HMAC-SHA256 keyed once with the search key; each token is the HMAC of the
// priority in decimal digits, one NUL byte, and the value's UTF-8 bytes.
// Keying once and reusing the context matters: an import hashes millions of
// prefixes. Not thread-safe; one hasher per thread.
class BlindTokenHasher {
public:
    explicit BlindTokenHasher(std::span<const std::uint8_t> key);
    ~BlindTokenHasher();
    BlindTokenHasher(const BlindTokenHasher&) = delete;
    BlindTokenHasher& operator=(const BlindTokenHasher&) = delete;

    BlindToken token(int field_priority, std::string_view value);

private:
    struct State;
    State* state_;
};

BlindToken _blind_token(std::span<const std::uint8_t> key, int field_priority, std::string_view value);

// normalize_search_text, cut to its first MAX_INDEXED_VALUE_LENGTH characters.
std::string normalized_search_value(std::string_view value);

// The normalized, cut value and every maximal run of word characters in it
// (letters, digits and other numerics, underscore), each once, in order of
// first appearance.
std::vector<std::string> _search_terms(std::string_view value);

// One blind-index row of a profile (the profile id is the row's owner).
struct IndexRow {
    int field_priority;
    int match_kind;
    BlindToken token_hash;

    auto operator<=>(const IndexRow&) const = default;
};

// Every index row of a profile, without duplicates, sorted as the index's
// primary key orders them (priority, kind, token bytes).
std::vector<IndexRow> _index_rows(BlindTokenHasher& hasher, const CredentialProfile& profile);

}  // namespace pelora
