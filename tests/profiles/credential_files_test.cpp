/*
 * Writes credential files as a user's machine would hold them, loads them back and compares the
 * values or the error text. There are two possible files: one with a list of profiles, and one
 * with a single user name and password, which is turned into a profile only when the first is
 * absent. A test builds JSON text, protects it with a key pair and writes the blob to the path the
 * loaders read. Those paths are shared by the tests, so the fixture removes both files after each
 * one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/errors.h"
#include "app/paths.h"
#include "error_text.h"
#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profile_samples.h"
#include "profiles/credential_files.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The messages tell two stages apart: the first two mean that the blob was opened but its content
// was refused, the third that the blob could not be opened at all. They are compared as whole
// texts, so a change of wording in the store must be made here too.
constexpr const char* CREDENTIALS_DAMAGED = "Οι αποθηκευμένοι κωδικοί είναι κατεστραμμένοι ή μη έγκυροι.";
constexpr const char* PROFILES_DAMAGED = "Τα αποθηκευμένα προφίλ Taxisnet είναι κατεστραμμένα ή μη έγκυρα.";
constexpr const char* UNPROTECT_FAILED = "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.";

// Takes the load as a callable, so that it runs inside the helper and not while the arguments are
// evaluated.
template <class Call>
std::string credential_store_message(Call call) {
    return test::error_text<CredentialStoreError>(call);
}

// Without the owner the entry has the shape of a version 2 file.
json profile_entry(const CredentialProfile& profile, bool with_owner = true) {
    json entry = credential_profile_to_json(profile);
    if (!with_owner) entry.erase("owner");
    return entry;
}

// An ordered_json keeps the keys as inserted, so the dumped text begins with the version, and its
// digit is at offset 11. The "version as text" case below replaces that one character and breaks
// if the order changes. A null default_id is written as a JSON null, not left out.
json profiles_document(int version, const json& entries, const json& default_id) {
    return json{{"version", version}, {"default_profile_id", default_id}, {"profiles", entries}};
}

class CredentialFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(DATA_DIRECTORY()); }
    // Removing a file that does not exist is no error, so tests that write one file or none need
    // no cleanup of their own.
    void TearDown() override {
        fs::remove(TAXISNET_PROFILES_PATH());
        fs::remove(CREDENTIALS_PATH());
    }

    // The file holds exactly one blob of the pair: the protected UTF-8 text.
    void write_protected(const fs::path& path, const std::string& plaintext, const ProtectionPair& pair) {
        const Bytes blob = pair.protect(Bytes(plaintext.begin(), plaintext.end()));
        test::write_file(path, std::string(blob.begin(), blob.end()));
    }
    void write_profiles(const std::string& plaintext) { write_protected(TAXISNET_PROFILES_PATH(), plaintext, pair); }
    void write_credentials(const std::string& plaintext) { write_protected(CREDENTIALS_PATH(), plaintext, pair); }

    // Must stay above the two pairs: members are initialized in order of declaration, and both key
    // paths are built from this directory.
    test::TemporaryDirectory keys{"keys"};
    ProtectionPair pair = key_file_protection_pair(keys / "own.key");
    // A second key, for blobs that the first pair must not be able to open.
    ProtectionPair other_pair = key_file_protection_pair(keys / "other.key");
};

// A missing file is a normal state and not damage: the result is an empty list or an empty
// optional, and nothing is thrown.
TEST_F(CredentialFilesTest, NeitherFileGivesNoProfiles) {
    const auto loaded = load_credential_profiles(pair);
    EXPECT_TRUE(loaded.profiles.empty());
    EXPECT_FALSE(loaded.default_profile_id.has_value());
    EXPECT_FALSE(load_credentials(pair).has_value());
}

TEST_F(CredentialFilesTest, SingleCredentialFileBecomesTheDefaultProfile) {
    // The spaces around both values are deliberate: this file's user name comes back untrimmed,
    // unlike the id and owner values of a profiles file.
    write_credentials(R"({"version":1,"username":" χρήστης ","password":"  pw  "})");
    EXPECT_EQ(load_credentials(pair), (StoredCredentials{" χρήστης ", SecretString("  pw  ")}));

    const auto first = load_credential_profiles(pair);
    ASSERT_EQ(first.profiles.size(), 1u);
    const CredentialProfile& profile = first.profiles[0];
    EXPECT_EQ(profile.label, "Αποθηκευμένος λογαριασμός");
    EXPECT_EQ(profile.username, " χρήστης ");
    EXPECT_EQ(profile.password, "  pw  ");
    EXPECT_EQ(profile.owner, ProfileOwnerDetails{});
    EXPECT_EQ(first.default_profile_id, profile.profile_id);
    EXPECT_EQ(profile.profile_id.size(), 32u);
    // The id is made anew at each load, so one taken from an earlier load does not name the
    // profile of a later one.
    EXPECT_NE(load_credential_profiles(pair).profiles[0].profile_id, profile.profile_id);
}

TEST_F(CredentialFilesTest, DamagedSingleCredentialFiles) {
    // The version must be the number 1, not a text, and both values must be present as texts. The
    // last case is well formed apart from the byte 0xff, which never occurs in UTF-8.
    const std::string cases[] = {
        "not json",
        R"(["version",1])",
        R"({"version":1,"username":"u"})",
        R"({"version":1,"username":"u","password":5})",
        R"({"version":2,"username":"u","password":"p"})",
        R"({"version":"1","username":"u","password":"p"})",
        R"({"username":"u","password":"p"})",
        "{\"version\":1,\"username\":\"\xff\",\"password\":\"p\"}",
    };
    for (const auto& plaintext : cases) {
        write_credentials(plaintext);
        EXPECT_EQ(credential_store_message([&] { load_credentials(pair); }), CREDENTIALS_DAMAGED) << plaintext;
        // With no profiles file present, the profile loader falls back to this file and must pass
        // on its error, not report an empty list.
        EXPECT_EQ(credential_store_message([&] { load_credential_profiles(pair); }), CREDENTIALS_DAMAGED);
    }
}

TEST_F(CredentialFilesTest, ReadsVersionThreeAndTwoFiles) {
    auto profiles = test::sample_profiles(3);
    json entries = json::array();
    for (const auto& profile : profiles) entries.push_back(profile_entry(profile));
    // Only the id is padded, while the default is given as "padded-id": the two match because the
    // id is trimmed before the comparison.
    entries[1]["id"] = "  padded-id  ";
    entries[1]["owner"]["city"] = "  Λάρισα ";
    entries[1]["owner"]["unknown"] = "ignored";
    write_profiles(profiles_document(3, entries, "padded-id").dump());
    // A profiles file wins over the single-credential file.
    write_credentials(R"({"version":1,"username":"u","password":"p"})");

    auto loaded = load_credential_profiles(pair);
    // From here on the samples hold the trimmed values, and the version 2 entries below are built
    // from them.
    profiles[1].profile_id = "padded-id";
    profiles[1].owner.city = "Λάρισα";
    EXPECT_EQ(loaded.profiles, profiles);
    EXPECT_EQ(loaded.default_profile_id, "padded-id");

    json version_two = json::array();
    for (const auto& profile : profiles) version_two.push_back(profile_entry(profile, /*with_owner=*/false));
    write_profiles(profiles_document(2, version_two, nullptr).dump());
    loaded = load_credential_profiles(pair);
    // Stops the test here if the count is wrong, since the loop would index past the end.
    ASSERT_EQ(loaded.profiles.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.profiles[i].profile_id, profiles[i].profile_id);
        EXPECT_EQ(loaded.profiles[i].password, profiles[i].password);
        EXPECT_EQ(loaded.profiles[i].owner, ProfileOwnerDetails{});
    }
    EXPECT_FALSE(loaded.default_profile_id.has_value());
}

// A default that matches no profile is dropped without refusing the file, even when it is a
// number. The default itself is not trimmed: an id followed by a space names nobody.
TEST_F(CredentialFilesTest, DefaultThatNamesNobodyGivesNoDefault) {
    const auto profile = test::sample_profile(1);
    for (const json& default_id : {json("nobody"), json(7), json(profile.profile_id + " ")}) {
        write_profiles(profiles_document(3, json::array({profile_entry(profile)}), default_id).dump());
        const auto loaded = load_credential_profiles(pair);
        EXPECT_EQ(loaded.profiles, std::vector<CredentialProfile>{profile});
        EXPECT_FALSE(loaded.default_profile_id.has_value()) << default_id.dump();
    }
}

// The highest count accepted; the 1001 entries in the next test are refused.
TEST_F(CredentialFilesTest, AcceptsAThousandProfiles) {
    json entries = json::array();
    for (const auto& profile : test::sample_profiles(1000)) entries.push_back(profile_entry(profile));
    write_profiles(profiles_document(3, entries, nullptr).dump());
    EXPECT_EQ(load_credential_profiles(pair).profiles.size(), 1000u);
}

// Each of the built documents departs from a good one in a single point, so the refusal can be put
// down to that point.
TEST_F(CredentialFilesTest, DamagedProfilesFiles) {
    const auto a = profile_entry(test::sample_profile(1));
    const auto b = profile_entry(test::sample_profile(2));
    json too_many = json::array();
    for (int i = 0; i < 1001; ++i) {
        json entry = a;
        // Gives each entry its own id, so that the count is the only thing wrong and not a
        // repeated id.
        entry["id"] = "id-" + std::to_string(i);
        too_many.push_back(entry);
    }
    json same_id_b = b;
    // Differs from the first id as raw text but equals it once the space and the tab are trimmed.
    same_id_b["id"] = " " + a["id"].get<std::string>() + "\t";
    json no_password = a;
    no_password.erase("password");
    json bad_label = a;
    bad_label["label"] = " ";
    json number_username = a;
    number_username["username"] = 12;
    json long_owner = a;
    long_owner["owner"]["phone"] = std::string(501, '1');

    // In the "not UTF-8" case 0xc3 opens a two-byte character but 0x28 cannot continue it; it sits
    // under an unknown key, so bytes outside the profiles count too. The text of 100000 nested
    // brackets must end in the ordinary error and not exhaust the stack.
    const std::pair<const char*, std::string> cases[] = {
        {"version 1", profiles_document(1, json::array({a}), nullptr).dump()},
        {"version 4", profiles_document(4, json::array({a}), nullptr).dump()},
        {"version as text", profiles_document(3, json::array({a}), nullptr).dump().replace(11, 1, "\"3\"")},
        {"1001 entries", profiles_document(3, too_many, nullptr).dump()},
        {"entry is an array", profiles_document(3, json::array({a, json::array({"x"})}), nullptr).dump()},
        {"ids equal after trimming", profiles_document(3, json::array({a, same_id_b}), nullptr).dump()},
        {"missing password", profiles_document(3, json::array({no_password}), nullptr).dump()},
        {"blank label", profiles_document(3, json::array({bad_label}), nullptr).dump()},
        {"number as user name", profiles_document(3, json::array({number_username}), nullptr).dump()},
        {"owner value of 501", profiles_document(3, json::array({long_owner}), nullptr).dump()},
        {"profiles not an array", R"({"version":3,"profiles":{}})"},
        {"profiles missing", R"({"version":3})"},
        {"not an object", R"([3])"},
        {"not JSON", "{\"version\":3,"},
        {"not UTF-8", "{\"version\":3,\"profiles\":[],\"x\":\"\xc3\x28\"}"},
        {"nested too deep", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& [name, plaintext] : cases) {
        write_profiles(plaintext);
        EXPECT_EQ(credential_store_message([&] { load_credential_profiles(pair); }), PROFILES_DAMAGED) << name;
    }
}

TEST_F(CredentialFilesTest, BlobOfAnotherKeyGivesTheUnprotectMessage) {
    const std::string profiles = profiles_document(3, json::array({profile_entry(test::sample_profile(1))}), nullptr).dump();
    write_protected(TAXISNET_PROFILES_PATH(), profiles, other_pair);
    EXPECT_EQ(credential_store_message([&] { load_credential_profiles(pair); }), UNPROTECT_FAILED);
    // The same blob opens with its own pair, which shows that the failure above came from the key
    // and not from the content.
    EXPECT_EQ(load_credential_profiles(other_pair).profiles.size(), 1u);

    // While a profiles file exists it wins, and the profile loader would never reach the
    // credentials file written next.
    fs::remove(TAXISNET_PROFILES_PATH());
    write_protected(CREDENTIALS_PATH(), R"({"version":1,"username":"u","password":"p"})", other_pair);
    EXPECT_EQ(credential_store_message([&] { load_credentials(pair); }), UNPROTECT_FAILED);
    EXPECT_EQ(credential_store_message([&] { load_credential_profiles(pair); }), UNPROTECT_FAILED);

    // Plain JSON that was never protected is not a blob either.
    test::write_file(CREDENTIALS_PATH(), R"({"version":1,"username":"u","password":"p"})");
    EXPECT_EQ(credential_store_message([&] { load_credentials(pair); }), UNPROTECT_FAILED);
}

TEST_F(CredentialFilesTest, ReadingChangesNothingOnDisk) {
    // The text is properly protected but is not JSON, so the load gets past the unprotect step and
    // fails on the content.
    write_profiles("damaged");
    const std::string before = test::read_file_bytes(TAXISNET_PROFILES_PATH());
    EXPECT_THROW(load_credential_profiles(pair), CredentialStoreError);
    EXPECT_EQ(test::read_file_bytes(TAXISNET_PROFILES_PATH()), before);
    // Counts the entries of the data directory: a single one means that the failed load left no
    // further file beside the damaged one.
    EXPECT_EQ(std::distance(fs::directory_iterator(DATA_DIRECTORY()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pelora
