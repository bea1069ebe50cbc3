#pragma once
// What else an office means by what it types into the profile search: a tax
// number written with separators, and Greek typed with the keyboard left on
// the Latin layout.
#include <optional>
#include <string>
#include <string_view>

namespace pelora {

// The digits of a tax number typed in groups: all nine in any groups ("123
// 456 789", "123.456.789", "123-456-789"), or its beginning in groups of
// three ("987 654", "987 65"), separated by blanks (no-break and thin spaces
// too, as a pasted number has them), dots or dashes; nothing for any other
// text.
std::optional<std::string> tax_number_digits(std::string_view query);

// The query with its punctuation (",", ".", ";", ":", "-", "/", brackets,
// quotes, the middle dot) read as blanks between words ("ιωαννου, μαρια"),
// or nothing when it has none.
std::optional<std::string> punctuation_as_blanks(std::string_view query);

// The query as the same keys give it on the standard Greek layout ("papadop"
// -> "παπαδοπ"), when it holds Latin letters and white space only (and the
// ";" and ":" keys, the accent and diaeresis keys there, which are dropped
// as normalization drops the marks: "a:ibali" -> "αιβαλι").
std::optional<std::string> greek_layout_form(std::string_view query);

}  // namespace pelora
