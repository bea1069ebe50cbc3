#pragma once
// The person for whom an e-fee is issued, how a run ended, and the checks the
// window makes before it starts a run.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser_session.h"

namespace pelora {

struct EParavoloProfile {
    std::string label;      // the profile's label, shown to the user only
    std::string tax_id;     // ΑΦΜ, typed into the service
    std::string last_name;  // surname or company name
    std::string first_name;
    std::string father_name;  // typed into the service's patronymic field
};

// How a run that reached the end finished.
inline constexpr const char* EPARAVOLO_ACTION_PRINT_AGENCY = "print_agency";
inline constexpr const char* EPARAVOLO_ACTION_PAY_CARD = "pay_card";

struct EParavoloResult {
    BrowserSessionPtr driver;                        // the open browser, handed to the window
    std::string message;                             // the closing message for the user
    std::optional<std::filesystem::path> saved_pdf;  // the fee's PDF, when one was saved
    std::string action;                              // "print_agency" or "pay_card"
};

// The fee type code with outer white space removed: empty (the three lists are
// used) or 1 to 4 digits, leading zeros kept. Anything else throws
// InvalidValueError "Ο κωδικός τύπου πρέπει να περιέχει έως 4 ψηφία.".
std::string normalize_paravolo_code(std::string_view value);

// The labels of the person's details that the service needs and the profile
// lacks, in the service's order, then "Έγκυρο ΑΦΜ 9 ψηφίων" for a tax number
// that is given but not exactly 9 digits.
std::vector<std::string> missing_eparavolo_profile_fields(const EParavoloProfile& profile);

}  // namespace pelora
