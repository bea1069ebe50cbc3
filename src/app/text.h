#pragma once
// Unicode text helpers shared across the product (UTF-8 in, UTF-8 out, on ICU).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelora {

// Folding for comparing page and list texts by meaning: canonical decomposition,
// every non-spacing mark (Mn) removed, full upper-casing (ς → Σ), white space
// collapsed to single blanks with none at either end. "ά" → "Α", "ΐ" → "Ι".
std::string _fold_text(std::string_view value);

// Canonical decomposition with every non-spacing mark (Mn) removed; case unchanged.
std::string _without_accents(std::string_view value);

// Search normalisation of the profile database: NFKD, every character with a
// non-zero canonical combining class dropped, full case folding, white space
// collapsed to single blanks with none at either end.
std::string normalize_search_text(std::string_view value);

// Number of Unicode code points (characters) of a UTF-8 text.
std::size_t code_point_length(std::string_view value);

// The first `count` code points of a UTF-8 text.
std::string code_point_prefix(std::string_view value, std::size_t count);

// White space as the product counts it: general category Zs, or bidirectional
// class WS, B or S (this includes tab, line breaks, no-break and em spaces).
bool is_white_space(char32_t code_point);

// Leading and trailing white space removed.
std::string trim(std::string_view value);
// The same, in the text itself (its block is kept).
void trim_in_place(std::string& value);

// Split on runs of white space (none kept at either end) ...
std::vector<std::string> split_white_space(std::string_view value);
// ... and joined again with single blanks.
std::string collapse_white_space(std::string_view value);

}  // namespace pelora
