/*
 * Checks the fee details before a run starts. A type code that breaks the rule is refused by an
 * exception, while gaps in the person's details are gathered as labels, so that they can be shown
 * together.
 */
#include "eparavolo/eparavolo_profile.h"

#include <algorithm>

#include "app/errors.h"
#include "app/text.h"

namespace pelora {

namespace {

// True for an empty text as well, so both callers test for emptiness themselves.
bool all_ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string normalize_paravolo_code(std::string_view value) {
    std::string code = trim(value);
    // Only ASCII digits pass, so the byte count is the character count.
    if (!code.empty() && (code.size() > 4 || !all_ascii_digits(code))) {
        throw InvalidValueError("Ο κωδικός τύπου πρέπει να περιέχει έως 4 ψηφία.");
    }
    return code;
}

std::vector<std::string> missing_eparavolo_profile_fields(const EParavoloProfile& profile) {
    std::vector<std::string> missing;
    const std::pair<const std::string*, const char*> fields[] = {
        {&profile.tax_id, "ΑΦΜ"},
        {&profile.last_name, "Επώνυμο/Επωνυμία"},
        {&profile.first_name, "Όνομα"},
        {&profile.father_name, "Πατρώνυμο"},
    };
    for (const auto& [value, label] : fields) {
        if (trim(*value).empty()) missing.emplace_back(label);
    }
    const std::string tax_id = trim(profile.tax_id);
    // A blank number is already listed as missing and is not reported twice. "12345678" has 8
    // digits, so it adds only this label.
    if (!tax_id.empty() && (tax_id.size() != 9 || !all_ascii_digits(tax_id))) {
        missing.emplace_back("Έγκυρο ΑΦΜ 9 ψηφίων");
    }
    return missing;
}

}  // namespace pelora
