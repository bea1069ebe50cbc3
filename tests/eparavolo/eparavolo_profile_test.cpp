// The checks made before a run: the fee code and the person's details.
#include "eparavolo/eparavolo_profile.h"

#include <gtest/gtest.h>

#include "app/errors.h"
#include "eparavolo/eparavolo_workflow.h"

namespace pelora {
namespace {

// The code is text, not a number: "0123" keeps its zero. Blanks around it are dropped, and a blank
// entry is accepted as an empty code.
TEST(NormalizeParavoloCode, KeepsUpToFourDigitsAsTypedAndRefusesTheRest) {
    const std::pair<const char*, const char*> accepted[] = {
        {"0123", "0123"}, {"  7 ", "7"}, {"", ""}, {" \t ", ""}, {"9999", "9999"}};
    for (const auto& [typed, code] : accepted) EXPECT_EQ(normalize_paravolo_code(typed), code) << typed;

    // Besides five digits, a letter and an inner space, these are Arabic-Indic digits and the
    // signed and hexadecimal forms that a number parser might take.
    for (const char* refused : {"12345", "12a", "1 2", "١٢", "+12", "0x1"}) {
        try {
            normalize_paravolo_code(refused);
            ADD_FAILURE() << refused << " was accepted";
        } catch (const InvalidValueError& error) {
            EXPECT_STREQ(error.what(), "Ο κωδικός τύπου πρέπει να περιέχει έως 4 ψηφία.");
        }
    }
}

// A blank tax number is listed once, as missing, and not again as invalid. One of 8 or 10 digits,
// or ending in the Greek letter Χ, adds the validity entry after the blank fields.
TEST(MissingEParavoloProfileFields, ListsBlankFieldsInOrderThenAnInvalidTaxNumber) {
    struct Case {
        EParavoloProfile profile;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {{"Γ.", "123456789", "Παπαδόπουλος", "Γιώργος", "Νίκος"}, {}},
        {{"Γ.", "  ", "Παπαδόπουλος", "Γιώργος", "Νίκος"}, {"ΑΦΜ"}},
        {{"Γ.", "12345678", "Παπαδόπουλος", "Γιώργος", "Νίκος"}, {"Έγκυρο ΑΦΜ 9 ψηφίων"}},
        {{"Γ.", "1234567890", "Παπαδόπουλος", "Γιώργος", " "}, {"Πατρώνυμο", "Έγκυρο ΑΦΜ 9 ψηφίων"}},
        {{"Γ.", "12345678Χ", "", "", ""}, {"Επώνυμο/Επωνυμία", "Όνομα", "Πατρώνυμο", "Έγκυρο ΑΦΜ 9 ψηφίων"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(missing_eparavolo_profile_fields(c.profile), c.missing) << c.profile.tax_id;
}

TEST(EParavoloWorkflowConstruction, NormalizesTheCodeAndTheBrowser) {
    EParavoloWorkflow workflow({}, " 0123 ", "msedge", nullptr, nullptr);
    EXPECT_EQ(workflow.type_code, "0123");
    EXPECT_EQ(workflow.browser_name, "Microsoft Edge");
    EXPECT_EQ(workflow.driver, nullptr);
    // Five digits are refused by the constructor itself, before any browser could start.
    EXPECT_THROW(EParavoloWorkflow({}, "01234", "Chrome", nullptr, nullptr), InvalidValueError);
}

}  // namespace
}  // namespace pelora
