#pragma once
// How the profile selector orders and names its entries. The database picks
// the candidates (blind-index search); the window ranks them on folded text
// (_fold_text), which also lets the selected profile stay listed through
// fields that the database does not index.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "profiles/credential_profile.h"

namespace pelora {

// (priority, kind, value, label), compared element by element; texts by
// character code, which UTF-8 byte order gives.
using ProfileRank = std::tuple<int, int, std::string, std::string>;

// The rank of a profile against the folded search text, or nothing when the
// profile does not match and is not shown.
std::optional<ProfileRank> _profile_filter_rank(const CredentialProfile& profile,
                                                std::string_view folded_query);

// Up to 4 characters: as many "*". Longer: the first 2, max(3, length − 6)
// asterisks, the last 4.
std::string _masked_username(std::string_view username);

// "label — masked user name", with " (2)", " (3)" … after a text already used.
std::vector<std::string> profile_display_texts(const std::vector<const CredentialProfile*>& profiles);

// The profiles to list, best first; equal ranks keep the given order. The
// first `searched` profiles are what the database found for the text, which
// reads more than the text as typed: a tax number typed in groups ranks as its
// nine digits, and Greek typed on the Latin layout ranks after the text as
// typed, as its Greek form. A found profile that none of these rank (a word
// folded differently by the database) is still listed, last, in the
// database's order. A profile past `searched` is listed only when it ranks.
std::vector<const CredentialProfile*> ranked_profiles(const std::vector<CredentialProfile>& profiles,
                                                      std::string_view search_text, std::size_t searched);

}  // namespace pelora
