/*
 * Checks how profile fields become searchable without their text in the index. A value is
 * normalised and split into terms, and each term or prefix is hashed under a secret key together
 * with its field's priority. The tests follow that path: first the token against a separately
 * computed HMAC, then the terms, then the rows of a whole profile. They share one fixed key, so
 * tokens made by different routes can be compared.
 */
#include "profiles/blind_index.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

namespace pelora {
namespace {

const std::vector<std::uint8_t> KEY(32, 0x5a);

TEST(BlindIndex, TokenIsHmacOfPriorityNulAndValue) {
    // The length is given because the text holds a NUL, at which a plain C string would end. The 3
    // covers "30" and the NUL; the five Greek letters add 10 bytes, 13 in all.
    const std::string message("30\0ελενη", 3 + std::string("ελενη").size());
    unsigned char expected[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), KEY.data(), static_cast<int>(KEY.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), expected, &length);
    ASSERT_EQ(length, 32u);
    const BlindToken token = _blind_token(KEY, 30, "ελενη");
    EXPECT_EQ(std::vector<std::uint8_t>(token.begin(), token.end()), std::vector<std::uint8_t>(expected, expected + 32));
    // The keyed hasher gives the same tokens, call after call.
    BlindTokenHasher hasher(KEY);
    EXPECT_EQ(hasher.token(0, "x"), _blind_token(KEY, 0, "x"));
    EXPECT_EQ(hasher.token(30, "ελενη"), token);
    // The priority is part of the hashed message, so the same word in two fields gives unrelated
    // tokens.
    EXPECT_NE(hasher.token(40, "ελενη"), token);
}

TEST(BlindIndex, SearchTerms) {
    struct Case {
        std::string value;
        std::vector<std::string> terms;
    };
    // The whole value comes first, then its words, without repeats, so a single word appears once.
    // Hyphen and dot split words but the underscore does not, and capital and final sigma both
    // become "σ".
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\u00a0 ", {}},
        {"  ΠΑΠΑΔΌΠΟΥΛΟΣ  ", {"παπαδοπουλοσ"}},
        {"Παπαδοπούλου   Ελένη", {"παπαδοπουλου ελενη", "παπαδοπουλου", "ελενη"}},
        {"taxis_user-12.Ab", {"taxis_user-12.ab", "taxis_user", "12", "ab"}},
        {"Νίκος-Νίκος", {"νικοσ-νικοσ", "νικοσ"}},
        {"½ ΑΒ", {"1⁄2 αβ", "1", "2", "αβ"}},  // compatibility decomposition: ½ is 1, fraction slash, 2
        {"௰x-y", {"௰x-y", "௰x", "y"}},         // other numeric characters are word characters
    };
    for (const auto& c : cases) EXPECT_EQ(_search_terms(c.value), c.terms) << c.value;
}

// The limit counts characters, not bytes: the 160 letters kept take 320 bytes in UTF-8. The whole
// value and its single word are cut alike and merge into one term.
TEST(BlindIndex, SearchTermsAreCutTo160Characters) {
    std::string long_value, cut;
    for (int i = 0; i < 170; ++i) long_value += "Ά";
    for (int i = 0; i < 160; ++i) cut += "α";
    EXPECT_EQ(_search_terms(long_value), std::vector<std::string>{cut});
}

TEST(BlindIndex, IndexRowsOfAProfile) {
    CredentialProfile profile;
    profile.profile_id = "p";
    profile.label = "Αβ Γδ";  // whole "αβ γδ": 5 prefixes, "αβ" shares its two, "γδ" adds 2
    profile.username = "u";
    // "αβ" gives one whole-value row and the prefixes "α" and "αβ".
    profile.owner.last_name = "Αβ";
    BlindTokenHasher hasher(KEY);
    const auto rows = _index_rows(hasher, profile);

    auto rows_of = [&](int priority, int kind) {
        std::vector<BlindToken> tokens;
        for (const auto& row : rows)
            if (row.field_priority == priority && row.match_kind == kind) tokens.push_back(row.token_hash);
        return tokens;
    };
    EXPECT_EQ(rows_of(0, MATCH_WHOLE_VALUE), std::vector<BlindToken>{hasher.token(0, "αβ")});
    EXPECT_EQ(rows_of(0, MATCH_PREFIX).size(), 2u);
    // Words of a longer value get no whole-value row of their own: "αβ" and "γδ" are found here
    // through prefixes.
    EXPECT_EQ(rows_of(30, MATCH_WHOLE_VALUE), std::vector<BlindToken>{hasher.token(30, "αβ γδ")});
    EXPECT_EQ(rows_of(30, MATCH_PREFIX).size(), 7u);
    EXPECT_EQ(rows_of(40, MATCH_PREFIX), std::vector<BlindToken>{hasher.token(40, "u")});
    EXPECT_TRUE(rows_of(10, MATCH_WHOLE_VALUE).empty());  // an empty field gets no rows
    EXPECT_TRUE(rows_of(20, MATCH_PREFIX).empty());
    // Last name, label and username in turn, 13 rows; the total catches rows under a priority or
    // kind not queried above.
    EXPECT_EQ(rows.size(), 1u + 2u + 1u + 7u + 1u + 1u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
}

}  // namespace
}  // namespace pelora
