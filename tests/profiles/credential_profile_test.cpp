/*
 * Checks the rules for a single profile in memory, without files. Validation either returns a
 * normalized copy or throws an error whose text names the first rule broken, and most cases
 * compare that text. The other tests turn owner details into JSON and back, hold the field tables
 * against each other and look at the form of new ids.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "app/errors.h"
#include "profile_samples.h"
#include "profiles/credential_profile.h"

namespace pelora {
namespace {

using test::greek_text;
using test::sample_profile;

// Gives "valid" when nothing is thrown, so one text comparison covers both outcomes. An exception
// of another type is not caught and fails the test.
std::string validation_message(const CredentialProfile& profile) {
    try {
        _validate_credential_profile(profile);
    } catch (const InvalidValueError& error) {
        return error.what();
    }
    return "valid";
}

// One row: change spoils or stretches a good profile, and message is the error text expected, or
// "valid".
struct ValidationCase {
    const char* name;
    std::function<void(CredentialProfile&)> change;
    const char* message;
};

TEST(ValidateCredentialProfileTest, TableOfLimits) {
    // Three characters, the last a no-break space, so trimming has to know more than ASCII blanks.
    // Put on both sides of a label of 120 they make 126, which passes only because the label is
    // trimmed before it is measured.
    const std::string spaces = " \t\u00a0";
    // Limits count characters and not bytes: a Greek letter takes two bytes in UTF-8, yet 1000 of
    // them are still a valid password. Owner values are measured before trimming, unlike labels:
    // 499 letters and two spaces make 501 and are refused. A password of spaces is valid because
    // it is not trimmed.
    const ValidationCase cases[] = {
        {"id of 100", [](auto& p) { p.profile_id = std::string(100, 'a'); }, "valid"},
        {"id of 101", [](auto& p) { p.profile_id = std::string(101, 'a'); }, "Invalid profile id"},
        {"id blank", [](auto& p) { p.profile_id = "   "; }, "Invalid profile id"},
        {"label of 120 in spaces", [&](auto& p) { p.label = spaces + greek_text(120) + spaces; }, "valid"},
        {"label of 121", [](auto& p) { p.label = greek_text(121); }, "Invalid profile label"},
        {"label blank", [](auto& p) { p.label = "    "; }, "Invalid profile label"},
        {"username of 200", [](auto& p) { p.username = greek_text(200); }, "valid"},
        {"username of 201", [](auto& p) { p.username = greek_text(201); }, "Invalid profile username"},
        {"username empty", [](auto& p) { p.username = ""; }, "Invalid profile username"},
        {"password of spaces", [](auto& p) { p.password = "   "; }, "valid"},
        {"password of 1000", [](auto& p) { p.password = greek_text(1000); }, "valid"},
        {"password of 1001", [](auto& p) { p.password = greek_text(1001); }, "Invalid profile password"},
        {"password empty", [](auto& p) { p.password = ""; }, "Invalid profile password"},
        {"owner value of 500", [](auto& p) { p.owner.email = greek_text(500); }, "valid"},
        {"owner value of 501 with spaces",
         [](auto& p) { p.owner.street = " " + greek_text(499) + " "; },
         "Invalid profile owner details"},
        {"label not UTF-8", [](auto& p) { p.label = "\xff\xfe"; }, "Invalid profile value type"},
        {"owner not UTF-8", [](auto& p) { p.owner.city = "\xc3"; }, "Invalid profile owner details"},
        // The first failing check decides.
        {"id and label bad", [](auto& p) { p.profile_id = ""; p.label = ""; }, "Invalid profile id"},
    };
    for (const auto& c : cases) {
        // A fresh sample for each row, so that one row's change does not carry over to the next.
        CredentialProfile profile = sample_profile(1);
        c.change(profile);
        EXPECT_EQ(validation_message(profile), c.message) << c.name;
    }
}

TEST(ValidateCredentialProfileTest, TrimsAllButThePassword) {
    CredentialProfile profile = sample_profile(3);
    profile.profile_id = "  abc  ";
    // Begins with an em space and ends with a line feed; both count as blanks.
    profile.label = "\u2003Ελένη\n";
    profile.username = "\tuser ";
    profile.password = "  secret  ";
    profile.owner.tax_id = " 123456789 ";
    const CredentialProfile normalized = _validate_credential_profile(profile);
    EXPECT_EQ(normalized.profile_id, "abc");
    EXPECT_EQ(normalized.label, "Ελένη");
    EXPECT_EQ(normalized.username, "user");
    EXPECT_EQ(normalized.password, "  secret  ");
    EXPECT_EQ(normalized.owner.tax_id, "123456789");
    EXPECT_EQ(normalized.owner.first_name, profile.owner.first_name);
    // Validating a normalized profile again changes nothing, so it can be repeated without harm.
    EXPECT_EQ(_validate_credential_profile(normalized), normalized);
}

TEST(ProfileOwnerDetailsTest, ToDictKeepsFieldOrder) {
    const auto dict = ProfileOwnerDetails{}.to_dict();
    // Stops here on a wrong count, before the loop uses i as an index into the table.
    ASSERT_EQ(dict.size(), 14u);
    std::size_t i = 0;
    for (const auto& [key, value] : dict.items()) {
        EXPECT_EQ(key, OWNER_FIELD_SPECS[i++].name);
        EXPECT_EQ(value, "");
    }
    // Fixes the exact text, since comparing parsed objects would not show how the keys are written
    // out.
    EXPECT_EQ(dict.dump(),
              R"({"first_name":"","last_name":"","father_name":"","mother_name":"","birth_date":"",)"
              R"("birth_place":"","id_number":"","tax_id":"","city":"","street":"","street_number":"",)"
              R"("postal_code":"","phone":"","email":""})");
}

TEST(ProfileOwnerDetailsTest, FromMapping) {
    using json = nlohmann::ordered_json;
    // Anything but an object gives empty details and no error.
    for (const json& not_object : {json::array({"a"}), json(5), json(), json("text")})
        EXPECT_EQ(ProfileOwnerDetails::from_mapping(not_object), ProfileOwnerDetails{}) << not_object.dump();

    // A number becomes its text and is kept, while null, a list and an unknown key are passed over
    // and leave the fields empty.
    const auto details = ProfileOwnerDetails::from_mapping(
        json::parse(R"({"last_name":"  Παπαδάκη ","extra":"x","tax_id":123456789,"phone":null,"city":["x"]})"));
    ProfileOwnerDetails expected;
    expected.last_name = "Παπαδάκη";
    expected.tax_id = "123456789";
    EXPECT_EQ(details, expected);

    const auto round_trip = ProfileOwnerDetails::from_mapping(sample_profile(4).owner.to_dict());
    EXPECT_EQ(round_trip, sample_profile(4).owner);
}

TEST(FieldTablesTest, RequiredAndAuthorizedFieldsComeFromTheOwnerTable) {
    // The required fields are the first 13 of the table's 14, in the same order; email, the last,
    // is optional. A field added to the table has to respect that order.
    ASSERT_EQ(REQUIRED_OWNER_FIELDS.size(), 13u);
    for (std::size_t i = 0; i < REQUIRED_OWNER_FIELDS.size(); ++i)
        EXPECT_EQ(REQUIRED_OWNER_FIELDS[i], OWNER_FIELD_SPECS[i].name);
    EXPECT_EQ(OWNER_FIELD_SPECS.back().name, "email");
    ProfileOwnerDetails details = sample_profile(2).owner;
    for (const auto& field_spec : AUTHORIZED_FIELD_SPECS) {
        // Checked before the pointer is dereferenced below.
        ASSERT_NE(details.field(field_spec.name), nullptr);
        EXPECT_EQ(*details.field(field_spec.name), details.*field_spec.member);
        // A sample's value begins with the label of its field, so a label paired with the wrong
        // member is noticed here.
        EXPECT_EQ(field_spec.label, std::string_view(*details.field(field_spec.name)).substr(0, field_spec.label.size()));
    }
    EXPECT_EQ(details.field("nickname"), nullptr);
}

TEST(NewProfileIdTest, IsARandomVersionFourUuidInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_profile_id();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Without dashes the groups of 8 and 4 digits end before index 12, where the version digit
        // stands. Four digits later, at index 16, comes the variant, whose top bits 10 allow only
        // 8, 9, a or b.
        EXPECT_EQ(id[12], '4');
        EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos);
        seen.insert(id);
    }
    // With 122 random bits in each id, a repeat among 200 would point to a broken generator and
    // not to chance.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace pelora
