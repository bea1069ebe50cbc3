#pragma once
// What else an office means by what it types into the profile search: a tax
// number written with separators, and Greek typed with the keyboard left on
// the Latin layout.
#include <optional>
#include <string>
#include <string_view>

namespace pelora {

// The nine digits of a tax number typed in groups ("123 456 789",
// "123.456.789", "123-456-789"), or nothing for any other text.
std::optional<std::string> tax_number_digits(std::string_view query);

// The query as the same keys give it on the standard Greek layout ("papadop"
// -> "παπαδοπ"), when it holds Latin letters and white space only (and the
// ";" key, which is the accent key there and is dropped, as normalization
// drops accents).
std::optional<std::string> greek_layout_form(std::string_view query);

}  // namespace pelora
