/*
 * Ranks credential profiles against a search text and builds the texts that tell them apart in a
 * list. ranked_profiles folds the typed text, has _profile_filter_rank judge each profile by it
 * and, failing that, by its Greek-layout form, then sorts the matches. profile_display_texts
 * labels an ordered list, with the user names masked. No state is kept between calls.
 */
#include "gui/profile_ranking.h"

#include <algorithm>
#include <array>
#include <set>

#include "app/text.h"
#include "profiles/search_query.h"

namespace pelora {

namespace {

constexpr int RANK_EMPTY_QUERY = -1;
// Above the field priorities 0 to 40, so words scattered over several fields count for less than
// the whole query found in one field.
constexpr int RANK_ALL_WORDS = 50;
constexpr int KIND_EQUAL = 0;
constexpr int KIND_PREFIX = 1;
constexpr int KIND_INSIDE = 2;

// The byte where the last `count` characters of a UTF-8 text begin.
std::size_t last_characters_start(std::string_view text, std::size_t count) {
    // Steps back byte by byte and counts only lead bytes, so the cut never splits a character. A
    // text with fewer characters than asked for gives 0, its start.
    std::size_t position = text.size();
    while (count > 0 && position > 0) {
        --position;
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(text[position]) & 0xC0) != 0x80) --count;
    }
    return position;
}

// A profile without a name is placed by its label instead of by an empty key.
std::string folded_or_label(const std::string& value, const std::string& folded_label) {
    std::string folded = _fold_text(value);
    return folded.empty() ? folded_label : folded;
}

}  // namespace

// The query must already be folded, since only the profile's side is folded here. Nothing is
// returned when the profile does not match.
std::optional<ProfileRank> _profile_filter_rank(const CredentialProfile& profile,
                                                std::string_view folded_query) {
    const std::string folded_label = _fold_text(profile.label);
    if (folded_query.empty()) {
        return ProfileRank{RANK_EMPTY_QUERY, 0, folded_or_label(profile.owner.last_name, folded_label),
                           folded_or_label(profile.owner.first_name, folded_label)};
    }

    const std::array<std::pair<int, const std::string*>, 5> fields{{
        {0, &profile.owner.last_name},
        {10, &profile.owner.tax_id},
        {20, &profile.owner.first_name},
        {30, &profile.label},
        {40, &profile.username},
    }};
    // The first field that matches decides, even if a later one fits better: for "anna", a folded
    // last name "annas" gives priority 0 with KIND_PREFIX, although the first name may be equal.
    for (const auto& [priority, value] : fields) {
        std::string folded = _fold_text(*value);
        if (folded.empty()) continue;
        int kind = -1;
        if (folded == folded_query)
            kind = KIND_EQUAL;
        else if (folded.starts_with(folded_query))
            kind = KIND_PREFIX;
        else if (folded.find(folded_query) != std::string::npos)
            kind = KIND_INSIDE;
        if (kind >= 0) return ProfileRank{priority, kind, std::move(folded), folded_label};
    }

    // Every word of the query somewhere in any field, also those the database
    // does not index (a city, a street).
    std::string everything = profile.label + " " + profile.username;
    // The space between values keeps a word from matching across the end of one field and the
    // start of the next.
    for (const auto& owner_field : OWNER_FIELD_SPECS) everything += " " + profile.owner.*owner_field.member;
    const std::string folded_everything = _fold_text(everything);
    for (const auto& word : split_white_space(folded_query)) {
        if (folded_everything.find(word) == std::string::npos) return std::nullopt;
    }
    return ProfileRank{RANK_ALL_WORDS, 0, _fold_text(profile.owner.last_name), folded_label};
}

std::string _masked_username(std::string_view username) {
    const std::size_t length = code_point_length(username);
    if (length <= 4) return std::string(length, '*');
    // Twelve characters give 2 shown, 6 stars and 4 shown; nine give 2, 3 and 4.
    const std::size_t stars = length > 9 ? length - 6 : 3;  // max(3, length − 6) without wrapping
    return code_point_prefix(username, 2) + std::string(stars, '*') +
           std::string(username.substr(last_characters_start(username, 4)));
}

std::vector<std::string> profile_display_texts(const std::vector<const CredentialProfile*>& profiles) {
    std::vector<std::string> texts;
    std::set<std::string> used;
    for (const CredentialProfile* profile : profiles) {
        const std::string base = profile->label + " — " + _masked_username(profile->username);
        std::string text = base;
        // Three profiles with the same base become base, "base (2)" and "base (3)". The number
        // follows the list order, so it does not identify a profile.
        for (int number = 2; used.count(text) != 0; ++number)
            text = base + " (" + std::to_string(number) + ")";
        used.insert(text);
        texts.push_back(std::move(text));
    }
    return texts;
}

// The result points into `profiles`, which must outlive it unchanged.
std::vector<const CredentialProfile*> ranked_profiles(const std::vector<CredentialProfile>& profiles,
                                                      std::string_view search_text, std::size_t searched) {
    const std::optional<std::string> tax_number = tax_number_digits(search_text);
    const std::string query = _fold_text(tax_number ? *tax_number : search_text);
    std::optional<std::string> greek_query;
    if (const auto greek = greek_layout_form(search_text)) {
        // An empty form would match every profile through the empty-query rank, and one equal to
        // the query would only repeat the first test.
        if (std::string folded = _fold_text(*greek); !folded.empty() && folded != query)
            greek_query = std::move(folded);
    }
    // (form, rank): the text as typed, its Greek-layout form, found but unranked.
    enum Form { AS_TYPED, GREEK_LAYOUT, FOUND_ONLY };
    // The form is compared before the rank, so even an all-words match of the typed text precedes
    // an exact last name in the Greek-layout form.
    std::vector<std::pair<std::pair<int, ProfileRank>, const CredentialProfile*>> ranked;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const CredentialProfile& profile = profiles[i];
        if (auto rank = _profile_filter_rank(profile, query)) {
            ranked.push_back({{AS_TYPED, std::move(*rank)}, &profile});
        } else if (auto greek_rank =
                       greek_query ? _profile_filter_rank(profile, *greek_query) : std::nullopt) {
            ranked.push_back({{GREEK_LAYOUT, std::move(*greek_rank)}, &profile});
        } else if (i < searched) {
            // The search's own results stay listed without a rank here; an entry from position
            // `searched` on is dropped unless it matches.
            ranked.push_back({{FOUND_ONLY, ProfileRank{}}, &profile});
        }
    }
    // Stable, so the FOUND_ONLY entries, which share one default rank, keep their incoming order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const CredentialProfile*> ordered;
    ordered.reserve(ranked.size());
    for (auto& entry : ranked) ordered.push_back(entry.second);
    return ordered;
}

}  // namespace pelora
