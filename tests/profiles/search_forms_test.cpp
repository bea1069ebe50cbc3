// The forms in which an office types a name or a tax number into the profile
// search: surname first with a compound first name, the first name's parts in
// either order, a comma after the surname, a tax number pasted with no-break
// or thin spaces or typed in groups before its last digit, and the Latin
// layout's diaeresis key.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profiles/large_profile_database.h"
#include "profiles/search_query.h"

namespace pelora {
namespace {

CredentialProfile client(const std::string& label, const std::string& last_name, const std::string& first_name,
                         const std::string& tax_id, const std::string& username) {
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = label;
    profile.username = username;
    profile.password = "κωδικός";
    profile.owner.last_name = last_name;
    profile.owner.first_name = first_name;
    profile.owner.tax_id = tax_id;
    return profile;
}

std::vector<std::string> labels_of(const std::vector<CredentialProfile>& profiles) {
    std::vector<std::string> labels;
    for (const auto& profile : profiles) labels.push_back(profile.label);
    return labels;
}

TEST(SearchFormsTest, FindsNamesAndTaxNumbersAsAnOfficeTypesThem) {
    test::TemporaryDirectory dir{"search-forms"};
    const EncryptedProfileDatabase db(dir / "profiles.sqlite3", key_file_protection_pair(dir / "own.key"), 10000);
    // Labels that name no one: only the name fields match the names. Imported
    // in this order, the last is the newest.
    db.import_profiles({client("Π1", "Ιωάννου", "Μαρία Ελένη", "987654321", "u1"),
                        client("Π2", "Ιωάννου", "Μαρία", "987600000", "u2"),
                        client("Π3", "Ιωάννου", "Ελένη", "111222333", "u3"),
                        client("Π4", "Αϊβαλιώτης", "Γιώργος", "444555666", "g.aivaliotis"),
                        client("Π5", "Παπαδοπούλου", "Ελένη Μαρία", "777888999", "u5")},
                       "replace", std::nullopt);
    const struct {
        std::string query;
        std::vector<std::string> labels;
    } cases[] = {
        // Every word begins a different word of the names, in any order.
        {"ιωαννου μαρια ελενη", {"Π1"}},
        {"Ιωάννου Ελένη Μαρία", {"Π1"}},
        {"μαρια ελενη ιωαννου", {"Π1"}},
        {"ελενη μαρια", {"Π5", "Π1"}},
        {"ιωαννου μαρ ελ", {"Π1"}},
        {"μαρ μαρια", {}},  // both could only begin the same word
        // Punctuation between words is a separator; the full names first.
        {"ιωαννου, μαρια", {"Π2", "Π1"}},
        {"Ιωάννου,Μαρία", {"Π2", "Π1"}},
        {"ιωαννου μαρια,", {"Π2", "Π1"}},
        {"g.aivaliotis", {"Π4"}},  // a user name keeps its dot
        // A tax number pasted with no-break or thin spaces, or its beginning in groups.
        {"987\u00A0654\u00A0321", {"Π1"}},
        {"987\u2009654\u2009321", {"Π1"}},
        {"\u00A0987\u202F654\u202F321\u00A0", {"Π1"}},
        {"987 654", {"Π1"}},
        {"987 6", {"Π2", "Π1"}},
        {"98765", {"Π1"}},
        // The Latin layout: the accent and the diaeresis keys.
        {"a:ibali", {"Π4"}},
        {"aibali", {"Π4"}},
        {"a;:ibali", {"Π4"}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels_of(db.search(c.query)), c.labels) << c.query;
}

TEST(SearchFormsTest, ReadsATaxNumberOnlyInItsGroups) {
    const struct {
        const char* query;
        std::optional<std::string> digits;
    } cases[] = {
        {"123 456 789", "123456789"},
        {"123.456.789", "123456789"},
        {"12 3456 789", "123456789"},  // all nine, in any groups
        {"123\u00A0456", "123456"},
        {"123 456 78", "12345678"},
        {"123 4", "1234"},
        {"12 345", std::nullopt},  // a beginning only in groups of three
        {"123456", std::nullopt},  // one group is a query of its own
        {"123 456 789 1", std::nullopt},
        {"123 456 abc", std::nullopt},
        {"123,456", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tax_number_digits(c.query), c.digits) << c.query;
}

}  // namespace
}  // namespace pelora
