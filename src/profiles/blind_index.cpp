/*
 * Turns the searchable fields of a profile into rows of keyed hashes. Each value is normalized and
 * cut, split into terms, and each term is expanded into its character prefixes; the value and the
 * prefixes are then hashed together with the field's priority. _index_rows drives this path and
 * finishes with one sorted, duplicate-free list. The hasher keys one HMAC context at construction
 * and restarts it for each token, so calls on one hasher must not overlap. A search finds a row
 * only if it hashes equally normalized text under the same key and priority.
 */
#include "profiles/blind_index.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

#include "app/text.h"

namespace pelora {

// The result refers into the profile, so it must not outlive it. A name that matches nothing is a
// mistake in the field table rather than bad user data, hence logic_error.
const std::string& search_field_value(const CredentialProfile& profile, const SearchField& field) {
    if (field.name == "label") return profile.label;
    if (field.name == "username") return profile.username;
    const std::string* value = profile.owner.field(field.name);
    if (value == nullptr) throw std::logic_error("unknown search field");
    return *value;
}

struct BlindTokenHasher::State {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* context = nullptr;
};

BlindTokenHasher::BlindTokenHasher(std::span<const std::uint8_t> key) : state_(new State) {
    state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (state_->mac != nullptr) state_->context = EVP_MAC_CTX_new(state_->mac);
    // OpenSSL takes this parameter as a non-const pointer, so the name sits in a writable array;
    // size 0 makes it measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // A constructor that throws never runs the destructor, so everything is released here by hand.
    // Both free functions accept null, which covers a failed fetch as well as a failed context.
    if (state_->context == nullptr || EVP_MAC_init(state_->context, key.data(), key.size(), params) != 1) {
        EVP_MAC_CTX_free(state_->context);
        EVP_MAC_free(state_->mac);
        delete state_;
        throw std::runtime_error("HMAC-SHA256 is not available");
    }
}

BlindTokenHasher::~BlindTokenHasher() {
    // Freeing the context clears the keyed state.
    EVP_MAC_CTX_free(state_->context);
    EVP_MAC_free(state_->mac);
    delete state_;
}

BlindToken BlindTokenHasher::token(int field_priority, std::string_view value) {
    const std::string prefix = std::to_string(field_priority);
    // Decimal digits never contain a NUL, so the boundary between priority and value is
    // unambiguous: priority 1 with "0x" and priority 10 with "x" hash different bytes. The same
    // text in two fields also gets two different tokens.
    const unsigned char separator = 0;
    BlindToken token{};
    std::size_t length = 0;
    // A null key restarts the HMAC under the key given at construction.
    if (EVP_MAC_init(state_->context, nullptr, 0, nullptr) != 1 ||
        EVP_MAC_update(state_->context, reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size()) != 1 ||
        EVP_MAC_update(state_->context, &separator, 1) != 1 ||
        EVP_MAC_update(state_->context, reinterpret_cast<const unsigned char*>(value.data()), value.size()) != 1 ||
        EVP_MAC_final(state_->context, token.data(), &length, token.size()) != 1 || length != token.size())
        throw std::runtime_error("HMAC-SHA256 failed");
    return token;
}

// Keys a new context for a single token; loops should share one hasher instead.
BlindToken _blind_token(std::span<const std::uint8_t> key, int field_priority, std::string_view value) {
    BlindTokenHasher hasher(key);
    return hasher.token(field_priority, value);
}

std::string normalized_search_value(std::string_view value) {
    return code_point_prefix(normalize_search_text(value), MAX_INDEXED_VALUE_LENGTH);
}

namespace {

// Combining marks are in neither mask, so a mark that survives normalization ends a word.
bool is_word_character(UChar32 c) {
    if (c == '_') return true;
    const auto category = U_GET_GC_MASK(c);
    return (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

void add_unique(std::vector<std::string>& terms, std::string term) {
    // The linear search keeps the order of first appearance, and the length cut keeps the list
    // short.
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
}

// Byte offsets of the ends of the first 1, 2, ... characters of a UTF-8 text.
std::vector<std::size_t> character_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past at least one byte even on malformed input, so the loop ends. For "aé" the
        // ends are 1 and 3.
        U8_NEXT(bytes, i, length, c);
        (void)c;
        ends.push_back(static_cast<std::size_t>(i));
    }
    return ends;
}

}  // namespace

// Normalized text "anna maria" gives "anna maria", "anna" and "maria"; a single word gives one
// term, as its run equals the whole value.
std::vector<std::string> _search_terms(std::string_view value) {
    const std::string normalized = normalized_search_value(value);
    std::vector<std::string> terms;
    if (normalized.empty()) return terms;
    terms.push_back(normalized);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(normalized.data());
    const auto length = static_cast<std::int32_t>(normalized.size());
    // -1 means that no run is open. The start offset is taken before U8_NEXT advances, so a run
    // closes just before its separator.
    std::int32_t run_start = -1;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (is_word_character(c)) {
            if (run_start < 0) run_start = start;
        } else if (run_start >= 0) {
            add_unique(terms, normalized.substr(run_start, start - run_start));
            run_start = -1;
        }
    }
    // A run that reaches the end of the text meets no separator to close it.
    if (run_start >= 0) add_unique(terms, normalized.substr(run_start));
    return terms;
}

std::vector<IndexRow> _index_rows(BlindTokenHasher& hasher, const CredentialProfile& profile) {
    std::vector<IndexRow> rows;
    for (const auto& field : SEARCH_FIELDS) {
        const std::string value = normalized_search_value(search_field_value(profile, field));
        if (value.empty()) continue;
        // The match kind is not hashed: a prefix as long as the whole value has the same token,
        // and only match_kind tells the two rows apart.
        rows.push_back({field.priority, MATCH_WHOLE_VALUE, hasher.token(field.priority, value)});
        // Prefixes shared by several terms (a first word and the whole value)
        // are hashed once.
        std::vector<std::string_view> prefixes;
        // The prefixes are views into these strings, so the terms must stay unchanged until the
        // last one is hashed. "anna maria" yields 10 + 4 + 5 = 19 prefixes, of which 15 are
        // distinct.
        const auto terms = _search_terms(value);
        for (const auto& term : terms)
            for (const std::size_t end : character_ends(term)) prefixes.push_back(std::string_view(term).substr(0, end));
        // std::unique drops only neighbouring duplicates, so equal prefixes must first be brought
        // together.
        std::sort(prefixes.begin(), prefixes.end());
        prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
        for (const auto prefix : prefixes) rows.push_back({field.priority, MATCH_PREFIX, hasher.token(field.priority, prefix)});
    }
    // The prefixes were hashed in text order, which says nothing about the order of their tokens.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace pelora
