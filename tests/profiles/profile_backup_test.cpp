/*
 * Tests encrypted profile backups in both directions: profiles become a JSON value that is
 * encrypted into a JSON container and read back, and the same is done by a writer that hands out
 * pieces and a reader that goes from file bytes to profiles in one pass. Many tests put the same
 * bytes through both readings and compare the results as text, with exceptions turned into a kind
 * and a message so that successes and refusals compare alike. Files with arbitrary content are
 * encrypted here with a key derived directly through OpenSSL, which takes the content checks past
 * the decryption. The fixture's tests share one backup made before the first of them and only read
 * it.
 */
#include "profiles/profile_backup.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/base64.h"
#include "app/errors.h"
#include "app/file_io.h"
#include "platform/data_protection/aes_gcm.h"
#include "profile_samples.h"

namespace pelora {
namespace {
using json = nlohmann::ordered_json;
using ByteVector = std::vector<std::uint8_t>;

// Has 17 characters but more bytes than that in UTF-8, because the 13 Greek letters take more than
// one byte each. The length rule counts characters, while the key derivation takes the bytes.
const std::string PASSWORD = "σωστός κωδικός 12";
// One message serves both causes because a failed GCM tag check cannot tell a wrong key from
// changed data.
constexpr const char* WRONG_PASSWORD_OR_CHANGED = "Ο κωδικός backup είναι λάθος ή το αρχείο έχει αλλοιωθεί.";
constexpr const char* UNSUPPORTED = "Η έκδοση ή η κρυπτογράφηση του backup δεν υποστηρίζεται.";
constexpr const char* INVALID_FORM = "Το αρχείο backup δεν έχει έγκυρη μορφή.";
constexpr const char* DAMAGED = "Το αρχείο backup είναι κατεστραμμένο.";

ByteVector bytes_of(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// "<kind>: <message>" of what a call throws, so tables can check both.
template <class Call>
std::string outcome(Call call) {
    // Only these four kinds are turned into text. An exception of another type passes through, and
    // GoogleTest then reports it as a failure of the test.
    try {
        call();
    } catch (const ProfileBackupPasswordError& error) {
        return std::string("password: ") + error.what();
    } catch (const ProfileBackupFormatError& error) {
        return std::string("format: ") + error.what();
    } catch (const CredentialStoreError& error) {
        return std::string("store: ") + error.what();
    } catch (const InvalidValueError& error) {
        return std::string("invalid: ") + error.what();
    }
    // Carries no message, so comparing with "ok" means that nothing was thrown. The reading
    // helpers below use it to decide whether their text was filled in.
    return "ok";
}

// Derives the key with OpenSSL directly instead of through the backup code. If the writer's scrypt
// parameters or its handling of the password bytes change, the tests that decrypt with this key
// stop working.
ByteVector scrypt_key(const std::string& password, const ByteVector& salt) {
    ByteVector key(KEY_BYTES);
    // The scrypt table takes 128 * 32768 * 8 bytes = 32 MiB, with small working buffers on top, so
    // the memory limit has to lie above 32 MiB. Past the limit OpenSSL returns a failure instead
    // of a key.
    EXPECT_EQ(EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), 32768, 8, 1,
                             64u * 1024 * 1024, key.data(), key.size()),
              1);
    return key;
}

// GCM authenticates these bytes without their being stored in the ciphertext, so writer and reader
// must supply the same 46. The span owns nothing; it points into BACKUP_AAD.
std::span<const std::uint8_t> aad() { return {reinterpret_cast<const std::uint8_t*>(BACKUP_AAD.data()), 46}; }

// A container around any content, encrypted the way backups are.
ByteVector container_around(const std::string& content, const std::string& password) {
    // Fixed values give the same container for the same content and password. The readers need no
    // special case for them, since they take the salt and the nonce from the file.
    const ByteVector salt(SALT_BYTES, 0x11), nonce(NONCE_BYTES, 0x22);
    // The sealed bytes are the ciphertext followed by the tag, which is why the container has no
    // separate member for the tag.
    const auto sealed = aes_256_gcm_encrypt(scrypt_key(password, salt), nonce, aad(), bytes_of(content));
    // ordered_json keeps the members in the order written here, which is the order the layout test
    // expects from the real writer.
    json container = {{"format", BACKUP_FORMAT},
                      {"version", 1},
                      {"encryption", "AES-256-GCM"},
                      {"kdf", {{"name", "scrypt"}, {"n", 32768}, {"r", 8}, {"p", 1}}},
                      {"salt", base64_encode(salt)},
                      {"nonce", base64_encode(nonce)},
                      {"ciphertext", base64_encode(sealed)}};
    return bytes_of(container.dump());
}

// Throws nlohmann's own exception on bad JSON, which outcome does not catch, so it is meant for
// files that are known to parse.
json parse(const ByteVector& bytes) { return json::parse(bytes.begin(), bytes.end()); }

// The byte is changed after decoding and then encoded again, so the container keeps valid Base64
// and the same lengths. A refusal must therefore come from the decryption and not from the checks
// of form. XOR with 0x80 turns one bit over, so the byte is certain to differ; an index past the
// end throws.
ByteVector with_decoded_byte_flipped(const ByteVector& file, const char* key, std::size_t index) {
    json container = parse(file);
    auto decoded = *strict_base64_decode(container[key].get<std::string>());
    decoded.at(index) ^= 0x80;
    container[key] = base64_encode(decoded);
    return bytes_of(container.dump());
}

// The backup file as the export job writes it, profile by profile.
ByteVector streamed_backup(const std::vector<CredentialProfile>& profiles,
                           const std::optional<std::string>& default_id,
                           std::size_t max_profiles = MAX_CREDENTIAL_PROFILES) {
    ByteVector file;
    // Each piece is copied to the end of the file inside the call, so the file is the pieces
    // joined in the order they were written, and nothing keeps a view of a piece after the call
    // returns.
    write_encrypted_profile_backup(profiles, default_id, PASSWORD, max_profiles, [&](std::string_view piece) {
        file.insert(file.end(), piece.begin(), piece.end());
    });
    return file;
}

// Gives for example "ok: 2 default B A/pw1 B/pw2": the count, the default, then id and password of
// each profile in order. The "ok: " in front keeps it apart from the failure texts. Labels and
// owners are not part of it, so tests that care about them compare the profiles themselves.
std::string loaded_text(const LoadedProfiles& loaded) {
    std::string text = "ok: " + std::to_string(loaded.profiles.size()) + " default " +
                       loaded.default_profile_id.value_or("none");
    for (const auto& profile : loaded.profiles) text += " " + profile.profile_id + "/" + std::string(profile.password.view());
    return text;
}

// What reading a file gives: the whole value then the profiles, or in one pass.
std::string whole_reading(const ByteVector& file, std::size_t max_profiles = MAX_CREDENTIAL_PROFILES) {
    std::string text;
    // The text is assigned only if both steps return, so it is complete exactly when the outcome
    // is "ok"; otherwise the failure text is returned in its place.
    const std::string failure = outcome([&] {
        text = loaded_text(credential_profiles_from_backup_data(read_encrypted_profile_backup(file, PASSWORD),
                                                                max_profiles));
    });
    return failure == "ok" ? text : failure;
}
// Hands the reader a copy of the file, so the caller can give the same bytes to the other reading
// afterwards.
std::string streamed_reading(const ByteVector& file, std::size_t max_profiles = MAX_CREDENTIAL_PROFILES) {
    std::string text;
    const std::string failure = outcome([&] {
        text = loaded_text(read_profiles_from_encrypted_backup(ByteVector(file), PASSWORD, max_profiles));
    });
    return failure == "ok" ? text : failure;
}

// The decrypted content of a backup file.
std::string content_of(const ByteVector& file) {
    const json container = parse(file);
    const auto salt = *strict_base64_decode(container["salt"].get<std::string>());
    const auto nonce = *strict_base64_decode(container["nonce"].get<std::string>());
    const auto sealed = *strict_base64_decode(container["ciphertext"].get<std::string>());
    // The decryption gives no value when the tag does not match; the result is then an empty
    // string, which fails the caller's comparison instead of dereferencing nothing.
    const auto content = aes_256_gcm_decrypt(scrypt_key(PASSWORD, salt), nonce, aad(), sealed);
    return content ? std::string(content->begin(), content->end()) : std::string();
}

// GoogleTest makes a new fixture object for each test, so what the tests share has to be static. A
// test that changed one of these values would alter what the tests after it compare with.
class ProfileBackupTest : public ::testing::Test {
protected:
    // One backup for the whole suite: every scrypt derivation costs a noticeable fraction of a second.
    static void SetUpTestSuite() {
        profiles_ = new std::vector<CredentialProfile>(test::sample_profiles(3));
        // The second profile is the default on purpose. A reader that lost the stored default
        // would fall back to the first profile, and that would go unnoticed if the first were the
        // default.
        data_ = new json(credential_profiles_to_backup_data(*profiles_, (*profiles_)[1].profile_id));
        // Comes last because it encrypts the value made from the profiles just above; the three
        // stay consistent only if they are made in this order.
        file_ = new ByteVector(create_encrypted_profile_backup(*data_, PASSWORD));
    }
    static void TearDownTestSuite() {
        delete profiles_;
        delete data_;
        delete file_;
    }
    // Made in SetUpTestSuite and freed in TearDownTestSuite, so the pointers may be used only
    // while tests of this suite run.
    static std::vector<CredentialProfile>* profiles_;
    static json* data_;
    static ByteVector* file_;
};
std::vector<CredentialProfile>* ProfileBackupTest::profiles_ = nullptr;
json* ProfileBackupTest::data_ = nullptr;
ByteVector* ProfileBackupTest::file_ = nullptr;

TEST_F(ProfileBackupTest, RoundTripGivesTheSameProfilesAndDefault) {
    const json data = read_encrypted_profile_backup(*file_, PASSWORD);
    EXPECT_EQ(data, *data_);
    const auto loaded = credential_profiles_from_backup_data(data);
    EXPECT_EQ(loaded.profiles, *profiles_);
    EXPECT_EQ(loaded.default_profile_id, (*profiles_)[1].profile_id);
}

TEST_F(ProfileBackupTest, ContainerLayoutIsCompactOrderedAscii) {
    // The Greek names sit inside the Base64 of the ciphertext, so the container itself can stay
    // plain ASCII.
    for (const auto byte : *file_) ASSERT_LT(byte, 0x80);
    const std::string text(file_->begin(), file_->end());
    const json container = parse(*file_);
    EXPECT_EQ(container.dump(), text);  // compact, nothing around it
    const std::string expected_head =
        R"({"format":"harnelo-taxisnet-profiles","version":1,"encryption":"AES-256-GCM",)"
        R"("kdf":{"name":"scrypt","n":32768,"r":8,"p":1},"salt":")";
    // Compares text and not parsed values, so the order of the members and the absence of spaces
    // are fixed too.
    EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
    std::vector<std::string> keys;
    for (const auto& [key, value] : container.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "encryption", "kdf", "salt", "nonce",
                                              "ciphertext"}));
    // Base64 writes 4 letters for every 3 bytes begun: a 16-byte salt needs 6 groups, which is 24
    // letters, and the 12-byte nonce on the next line needs 4 groups, which is 16.
    EXPECT_EQ(container["salt"].get<std::string>().size(), 24u);
    EXPECT_EQ(container["nonce"].get<std::string>().size(), 16u);

    // The content: compact UTF-8 with Greek letters as themselves.
    const auto salt = *strict_base64_decode(container["salt"].get<std::string>());
    const auto nonce = *strict_base64_decode(container["nonce"].get<std::string>());
    const auto sealed = *strict_base64_decode(container["ciphertext"].get<std::string>());
    // Succeeds only if the writer used the same password bytes, scrypt parameters and additional
    // data as the helpers here, so it checks the encryption against a second, independent
    // derivation.
    const auto content = aes_256_gcm_decrypt(scrypt_key(PASSWORD, salt), nonce, aad(), sealed);
    // An ASSERT, because the lines below dereference the content.
    ASSERT_TRUE(content.has_value());
    const std::string content_text(content->begin(), content->end());
    const std::string head = R"({"format":"harnelo-taxisnet-profiles","version":1,"created_at":")";
    ASSERT_EQ(content_text.substr(0, head.size()), head);
    // The time differs from run to run, so it is cut out: it starts after the fixed head and ends
    // before the next quote.
    const std::string created_at =
        content_text.substr(head.size(), content_text.find('"', head.size()) - head.size());
    // Without a fraction the time is 19 characters of date and time plus 6 of offset, 25 in all;
    // microseconds add a point and 6 digits, which gives 32.
    EXPECT_EQ(created_at.size() == 25 || created_at.size() == 32, true) << created_at;
    EXPECT_EQ(created_at[10], 'T');
    EXPECT_EQ(created_at.substr(created_at.size() - 6), "+00:00");
    // Everything after the time must equal this text to the end, so a further member after the
    // data would fail here.
    EXPECT_EQ(content_text.substr(head.size() + created_at.size()), "\",\"data\":" + data_->dump() + "}");
    EXPECT_NE(content_text.find("Παπαδοπούλου"), std::string::npos);

    const std::string data_head = R"({"data_version":1,"default_profile_id":")" + (*profiles_)[1].profile_id +
                                  R"(","profiles":[{"id":")" + (*profiles_)[0].profile_id + R"(","label":")";
    EXPECT_EQ(data_->dump().substr(0, data_head.size()), data_head);
}

TEST_F(ProfileBackupTest, TwoBackupsOfTheSameDataDiffer) {
    const json other = parse(create_encrypted_profile_backup(*data_, PASSWORD));
    const json first = parse(*file_);
    // A new salt gives a new key, and GCM must not use a nonce twice under one key, so even equal
    // data and password have to produce different values in all three members.
    for (const char* key : {"salt", "nonce", "ciphertext"}) EXPECT_NE(other[key], first[key]) << key;
}

TEST_F(ProfileBackupTest, PasswordLengthIsCheckedFirst) {
    // An empty file is itself refused, so getting a password message for it shows that the
    // password is checked before the file is looked at.
    const ByteVector empty;
    EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(empty, std::string(11, 'x')); }),
              "password: Ο κωδικός backup πρέπει να έχει τουλάχιστον 12 χαρακτήρες.");
    // Eleven Greek letters are 22 bytes. A check that counted bytes would let them pass, so this
    // case fixes that characters are counted.
    EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(empty, test::greek_text(11)); }),
              "password: Ο κωδικός backup πρέπει να έχει τουλάχιστον 12 χαρακτήρες.");
    // One character over the longest accepted length; writing and reading must refuse it with the
    // same message.
    EXPECT_EQ(outcome([&] { create_encrypted_profile_backup(*data_, std::string(1025, 'x')); }),
              "password: Ο κωδικός backup είναι υπερβολικά μεγάλος.");
    EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(empty, std::string(1025, 'x')); }),
              "password: Ο κωδικός backup είναι υπερβολικά μεγάλος.");
    // Twelve characters (24 bytes here) pass the check and reach the file checks.
    EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(empty, test::greek_text(12)); }),
              "format: Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο.");
}

TEST_F(ProfileBackupTest, TwelveAndThousandTwentyFourCharacterPasswordsWork) {
    // These are the two ends of the accepted range, 12 and 1024 characters. The first has spaces
    // at both ends, and the second is 2048 bytes long, so the upper limit counts characters as
    // well.
    for (const std::string& password : {std::string("  12 chars  "), test::greek_text(1024)}) {
        const auto file = create_encrypted_profile_backup(*data_, password);
        EXPECT_EQ(read_encrypted_profile_backup(file, password), *data_);
        // True only for the password with the spaces, since size counts bytes and the other has
        // 2048. The password tried below has the same 12 characters with the spaces moved to the
        // end: it passes the length check and would match if either side were trimmed.
        if (password.size() == 12) {
            EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(file, "12 chars    "); }),
                      std::string("password: ") + WRONG_PASSWORD_OR_CHANGED);  // never trimmed
        }
    }
}

TEST_F(ProfileBackupTest, WrongPasswordOrChangedBytesGiveThePasswordMessage) {
    const std::string expected = std::string("password: ") + WRONG_PASSWORD_OR_CHANGED;
    EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(*file_, PASSWORD + "!"); }), expected);
    // The decoded size includes the tag, so the last index in the table below changes a byte of
    // the tag and none of the content.
    const std::size_t ciphertext_size =
        strict_base64_decode(parse(*file_)["ciphertext"].get<std::string>())->size();
    // Takes the first and last byte of each member, and the middle of the ciphertext. A changed
    // salt derives another key, while a changed nonce or ciphertext fails the tag check; the user
    // sees one message for all of them.
    const std::pair<const char*, std::size_t> changes[] = {
        {"ciphertext", 0},
        {"ciphertext", ciphertext_size / 2},
        {"ciphertext", ciphertext_size - 1},
        {"salt", 0},
        {"salt", 15},
        {"nonce", 0},
        {"nonce", 11},
    };
    EXPECT_EQ(outcome([&] { read_profiles_from_encrypted_backup(ByteVector(*file_), PASSWORD + "!"); }),
              expected);
    for (const auto& [key, index] : changes) {
        const ByteVector changed = with_decoded_byte_flipped(*file_, key, index);
        EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(changed, PASSWORD); }), expected)
            << key << " " << index;
        // A GCM ciphertext bit that is turned over turns the same bit of the content: at index 0
        // the opening brace 0x7B becomes 0xFB, which is not JSON. The one-pass reader must still
        // answer with the password message and not with one about damaged content.
        EXPECT_EQ(streamed_reading(changed), expected) << key << " " << index;
    }
}

TEST_F(ProfileBackupTest, ContainerChecks) {
    const json good = parse(*file_);
    // Each case starts from a fresh copy of the good container, so one change cannot affect the
    // next case.
    auto changed = [&](auto change) {
        json container = good;
        change(container);
        return bytes_of(container.dump());
    };
    const ByteVector pdf = bytes_of("%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n");
    // The message shows how far a file gets. Size comes first, then whether the text can be read
    // as JSON, then the shape and the supported format, version, encryption and kdf, then the
    // single fields. A ciphertext of 15 bytes or none is valid Base64 but too short for a 16-byte
    // tag, so it counts as damaged and does not give the password message. The 5000 nested
    // brackets must end in a message and not in exhausted stack.
    const std::pair<ByteVector, std::string> cases[] = {
        {ByteVector{}, "Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο."},
        {ByteVector(BACKUP_MAX_BYTES + 1, ' '), "Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο."},
        {pdf, "Το επιλεγμένο αρχείο δεν είναι backup προφίλ Harnelo."},
        {bytes_of("{\"format\":\"\xff\"}"), "Το επιλεγμένο αρχείο δεν είναι backup προφίλ Harnelo."},
        {bytes_of(std::string(5000, '[') + std::string(5000, ']')), INVALID_FORM},
        {bytes_of("[1,2]"), INVALID_FORM},
        {bytes_of("\"text\""), INVALID_FORM},
        // Only the seven members, only "kdf" an object, of plain values.
        {changed([](json& c) {
             // Any member outside the known ones makes the container unsupported, whatever it
             // holds; nested objects here must give the same answer as the plain comment in the
             // next case.
             c["x"] = json::array({json::object(), json::object()});
         }),
         UNSUPPORTED},
        {changed([](json& c) { c["comment"] = "made by hand"; }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"]["n"] = json::array({32768}); }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"]["name"] = json::object(); }), UNSUPPORTED},
        {changed([](json& c) { c["format"] = json::array(); }), UNSUPPORTED},
        {changed([](json& c) {
             // The message depends on the member and not on the kind of wrong value: an array as
             // the format is unsupported, while an object as the salt is an invalid form.
             c["salt"] = json::object({{"a", 1}});
         }),
         INVALID_FORM},
        {changed([](json& c) { c["ciphertext"] = json::array({"AAAA"}); }), INVALID_FORM},
        {bytes_of(good.dump().substr(0, good.dump().size() - 1) + ",\"salt\":\"AAAA\"}"),
         INVALID_FORM},  // twice
        {changed([](json& c) { c["kdf"]["n"] = 16384; }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"]["maxmem"] = 1; }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"].erase("p"); }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"]["name"] = "pbkdf2"; }), UNSUPPORTED},
        {changed([](json& c) { c["kdf"] = "scrypt"; }), UNSUPPORTED},
        {changed([](json& c) { c["version"] = 2; }), UNSUPPORTED},
        {changed([](json& c) { c["version"] = "1"; }), UNSUPPORTED},
        {changed([](json& c) { c["format"] = "other"; }), UNSUPPORTED},
        {changed([](json& c) { c["encryption"] = "AES-128-GCM"; }), UNSUPPORTED},
        {changed([](json& c) { c["salt"] = base64_encode(ByteVector(15, 1)); }), INVALID_FORM},
        {changed([](json& c) { c["nonce"] = base64_encode(ByteVector(13, 1)); }), INVALID_FORM},
        {changed([](json& c) { c["salt"] = "AAAAAAAAAAAAAAAAAAAAAA"; }), INVALID_FORM},  // padding missing
        {changed([](json& c) { c["salt"] = "AAAAAAAAAAAAAAAAAAAAAA==\n"; }), INVALID_FORM},
        {changed([](json& c) { c["nonce"] = "AAAAAAAAAAAAAAA-"; }), INVALID_FORM},  // URL-safe letter
        {changed([](json& c) { c["ciphertext"] = 5; }), INVALID_FORM},
        {changed([](json& c) { c.erase("nonce"); }), INVALID_FORM},
        {changed([](json& c) { c["ciphertext"] = base64_encode(ByteVector(15, 1)); }), DAMAGED},
        {changed([](json& c) { c["ciphertext"] = ""; }), DAMAGED},
        // Padding only at the very end: not at the end of a piece in which it is decoded, nor inside one.
        {changed([](json& c) {
             // 65540 letters are a multiple of 4, so the length alone gives no reason to refuse
             // the text.
             std::string text(65536 + 4, 'A');
             // Index 65535 is the last letter of the first 65536, which decode to 49152 bytes.
             // Seen alone, that piece would look like correctly padded Base64, so the decoder has
             // to know that more letters follow.
             text[65535] = '=';
             c["ciphertext"] = text;
         }),
         INVALID_FORM},
        {changed([](json& c) {
             std::string text(65536 + 4, 'A');
             // Index 100 comes after 25 whole groups of 4, so this padding stands well inside a
             // piece and at the start of a group.
             text[100] = '=';
             c["ciphertext"] = text;
         }),
         INVALID_FORM},
        // The ciphertext twice, the second time under an escaped name.
        {bytes_of(good.dump().substr(0, good.dump().size() - 1) + ",\"ciphertext\":\"AAAA\"}"), INVALID_FORM},
        {bytes_of(good.dump().substr(0, good.dump().size() - 1) + ",\"\\u0063iphertext\":\"AAAA\"}"),
         INVALID_FORM},
    };
    for (const auto& [file, message] : cases) {
        // Limits what a failure prints, since one of the cases is longer than BACKUP_MAX_BYTES.
        const std::string shown(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 200));
        EXPECT_EQ(outcome([&] { read_encrypted_profile_backup(file, PASSWORD); }), "format: " + message)
            << shown;
        EXPECT_EQ(streamed_reading(file), "format: " + message) << shown;
    }
}

// The ciphertext is taken straight from the file's bytes when it is written
// plainly; files written otherwise by other tools read the same.
TEST_F(ProfileBackupTest, TheContainerReadsTheSameHoweverItIsWritten) {
    const json good = parse(*file_);
    const std::string compact = good.dump();
    // Puts salt, nonce and kdf after the ciphertext, so a reader cannot count on knowing the key
    // by the time it meets the ciphertext.
    json ciphertext_first = {{"ciphertext", good["ciphertext"]}};
    for (const auto& [key, value] : good.items())
        if (key != "ciphertext") ciphertext_first[key] = value;
    std::string escaped_slash = compact;
    // The text searched for is 14 characters long, with both quotes of the name, the colon and the
    // opening quote, so the sum is the position of the first Base64 letter.
    const std::size_t value_at = compact.find("\"ciphertext\":\"") + 14;
    // The search starts at the value so that the slash found belongs to the ciphertext and not to
    // the salt or the nonce. JSON allows a slash to be written with a backslash before it, and the
    // bytes in the file are then no longer plain Base64.
    const std::size_t slash = compact.find('/', value_at);
    ASSERT_NE(slash, std::string::npos);
    escaped_slash.replace(slash, 1, "\\/");
    std::string escaped_name = compact;
    // Replaces the 12 characters of the quoted name. The escape stands for the letter c, so a
    // search for the plain name finds nothing although the parsed name is the same.
    escaped_name.replace(compact.find("\"ciphertext\""), 12, "\"\\u0063iphertext\"");
    const std::string forms[] = {good.dump(2), ciphertext_first.dump(), escaped_slash, escaped_name,
                                 " \r\n" + compact + "\n"};
    const std::string expected = streamed_reading(*file_);
    // Without this check, two readings that failed in the same way would compare equal and the
    // test would pass.
    ASSERT_EQ(expected.substr(0, 3), "ok:");
    for (const std::string& form : forms) {
        EXPECT_EQ(read_encrypted_profile_backup(bytes_of(form), PASSWORD), *data_) << form.substr(0, 200);
        EXPECT_EQ(streamed_reading(bytes_of(form)), expected) << form.substr(0, 200);
    }
}

// A file made to exhaust memory while it is parsed: a quarter of a gigabyte
// of empty objects under a member that has no place in a backup.
ByteVector hostile_backup(std::size_t size) {
    // The result is one JSON object whose only member is a long array of empty objects. The size
    // asked for must be at least 10, the length of head and tail together, or the unsigned
    // subtraction below wraps around.
    const std::string_view head = "{\"x\":[{}", tail = "]}";
    // Shortens the file until the space between head and tail is a multiple of 3, the length of
    // one more element. For a size of 20 that space is 10, the remainder 1, and the file becomes
    // 19 bytes: 8 of head, three elements, 2 of tail.
    ByteVector file(size - (size - head.size() - tail.size()) % 3);
    std::copy(head.begin(), head.end(), file.begin());
    // Stops where the tail begins: in the 19-byte example it writes at 8, 11 and 14 and ends at
    // 17. The rounding above makes the elements meet the tail without a gap.
    for (std::size_t at = head.size(); at + tail.size() < file.size(); at += 3) {
        file[at] = ',';
        file[at + 1] = '{';
        file[at + 2] = '}';
    }
    std::copy(tail.begin(), tail.end(), file.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return file;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space, so a limit on it
// cannot run here; the sanitizer's allocator counts the heap instead.
// From the sanitizer runtime (GCC ships no header for them).
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
// Atomic because the hooks run in whichever thread allocates or frees.
std::atomic<std::size_t> live_heap{0}, peak_heap{0};
// Runs inside the allocator, so it must not allocate anything itself.
void count_malloc(const volatile void*, std::size_t size) {
    const std::size_t now = live_heap += size;
    std::size_t peak = peak_heap.load();
    // A failed exchange loads the current peak into the local variable, so the loop body can be
    // empty. It ends when the new total is stored or when another thread has recorded a higher
    // one.
    while (now > peak && !peak_heap.compare_exchange_weak(peak, now)) {
    }
}
// The hook gets only the address, so the size is asked of the allocator while it still knows the
// block.
void count_free(const volatile void* block) { live_heap -= __sanitizer_get_allocated_size(block); }

TEST(HostileBackupTest, ANestedQuarterGigabyteIsRefusedAtOnceWithinThreeTimesItsSize) {
    // Built before the hooks are installed, so its own 255 MiB do not count as heap growth. The
    // size is within the limit for a backup, since the expected message is the one for an unknown
    // member and not the one for size.
    const ByteVector file = hostile_backup(255u << 20);
    __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
    live_heap = 0;
    peak_heap = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::string result = outcome([&] { read_encrypted_profile_backup(file, PASSWORD); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Passing null removes the hooks, so the checks below and later tests are not counted.
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_EQ(result, std::string("format: ") + UNSUPPORTED);
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    // The file itself is one time its size and the growth may be less than two, about 510 MiB
    // here, which together make the three times of the test's name.
    EXPECT_LT(peak_heap.load(), 2 * file.size()) << "heap grown while reading";
}
#else
TEST(HostileBackupTest, ANestedQuarterGigabyteIsRefusedAtOnceWithinThreeTimesItsSize) {
    const ByteVector file = hostile_backup(255u << 20);
    // A limit on address space holds for the whole process and cannot be relied on to be undone,
    // so it is set in a child. A crash there also ends only the child and reaches the parent as a
    // status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit covers the child's whole address space: 3 * 255 MiB = 765 MiB, with the file
        // inherited from the parent and the loaded libraries already included.
        const rlimit limit{3 * file.size(), 3 * file.size()};
        // The child leaves through _exit, here and below, so it does not go back into GoogleTest
        // or flush output buffers it inherited from the parent.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        const auto start = std::chrono::steady_clock::now();
        // The exit code carries the result to the parent: only a format error within one second
        // gives 0. Running out of memory lands in the second handler and ends as 1.
        try {
            read_encrypted_profile_backup(file, PASSWORD);
        } catch (const ProfileBackupFormatError&) {
            ::_exit(std::chrono::steady_clock::now() - start < std::chrono::seconds(1) ? 0 : 2);
        } catch (...) {
        }
        ::_exit(1);  // read, or failed otherwise (out of memory)
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked before the exit code is read, because a child ended by a signal has no exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not a format error, 2: too slow, 3: no limit";
}
#endif

TEST(BackupContentTest, ContentChecks) {
    const std::string no_profile_data = "format: Το backup δεν περιέχει έγκυρα δεδομένα προφίλ.";
    // Through a real encrypted file once, then the content steps alone.
    EXPECT_EQ(
        outcome([] { read_encrypted_profile_backup(container_around("not json", PASSWORD), PASSWORD); }),
        std::string("format: ") + DAMAGED);
    // The file decrypts correctly here, so the refusal comes from the content's own format member
    // and not from the container's.
    EXPECT_EQ(outcome([] {
                  read_encrypted_profile_backup(
                      container_around(R"({"format":"x","version":1,"data":{}})", PASSWORD), PASSWORD);
              }),
              no_profile_data);
    // Text that is not JSON counts as damaged, while JSON of the wrong shape holds no profile
    // data. The last row passes although its data is no profile list: this step only asks for an
    // object, and its members are checked when the profiles are built from it. Calling the step
    // directly also saves a key derivation per row.
    const std::pair<std::string, std::string> cases[] = {
        {"\xff", std::string("format: ") + DAMAGED},
        {R"(["data"])", no_profile_data},
        {R"({"format":"harnelo-taxisnet-profiles","version":2,"data":{}})", no_profile_data},
        {R"({"format":"harnelo-taxisnet-profiles","version":1,"data":[]})", no_profile_data},
        {R"({"format":"harnelo-taxisnet-profiles","version":1})", no_profile_data},
        {R"({"format":"harnelo-taxisnet-profiles","version":1,"data":{"a":1}})", "ok"},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(outcome([&] { parse_backup_content(bytes_of(content)); }), expected) << content;
    // The members may come in any order, and only the value of "data" is returned, without the
    // envelope.
    EXPECT_EQ(parse_backup_content(
                  bytes_of(R"({"version":1,"data":{"a":1},"format":"harnelo-taxisnet-profiles"})")),
              json({{"a", 1}}));
}

TEST(CreateBackupTest, RefusesPayloadsThatAreNotProfileData) {
    const std::string message = "format: Δεν δόθηκαν έγκυρα δεδομένα προφίλ.";
    EXPECT_EQ(outcome([] { create_encrypted_profile_backup(json::array(), PASSWORD); }), message);
    // The byte 0xC3 opens a two-byte UTF-8 character that never ends. nlohmann throws its own
    // exception when it writes such a string, and the caller must see the backup's format error in
    // its place.
    EXPECT_EQ(outcome([] { create_encrypted_profile_backup(json{{"a", "\xc3"}}, PASSWORD); }), message);
}

TEST(ProfilesToBackupDataTest, ChecksAndDefault) {
    auto profiles = test::sample_profiles(2);
    // An id that matches no profile is stored as null and is not an error, the same as when no
    // default is given.
    EXPECT_EQ(credential_profiles_to_backup_data(profiles, std::string("nobody"))["default_profile_id"],
              nullptr);
    EXPECT_EQ(credential_profiles_to_backup_data(profiles, std::nullopt)["default_profile_id"], nullptr);
    // The label is trimmed on the way into the backup. The padded label stays in this list, so the
    // copies made below carry it as well.
    profiles[0].label = " padded ";
    EXPECT_EQ(credential_profiles_to_backup_data(profiles, std::nullopt)["profiles"][0]["label"], "padded");

    auto invalid = profiles;
    invalid[1].password.clear();
    EXPECT_EQ(outcome([&] { credential_profiles_to_backup_data(invalid, std::nullopt); }),
              "invalid: Invalid profile password");
    auto duplicate = profiles;
    // Differs from the first id only by a leading space, so the ids must be trimmed before they
    // are compared.
    duplicate[1].profile_id = " " + duplicate[0].profile_id;
    EXPECT_EQ(outcome([&] { credential_profiles_to_backup_data(duplicate, std::nullopt); }),
              "store: Υπάρχουν διπλότυπα προφίλ Taxisnet.");
    EXPECT_EQ(outcome([] { credential_profiles_to_backup_data(test::sample_profiles(1001), std::nullopt); }),
              "store: Το μέγιστο όριο είναι 1000 προφίλ.");
    // The same 1001 profiles pass once the caller raises the limit, so 1000 is only the default of
    // the argument.
    EXPECT_EQ(outcome([] {
                  credential_profiles_to_backup_data(test::sample_profiles(1001), std::nullopt, 100000);
              }),
              "ok");
    EXPECT_EQ(outcome([&] { credential_profiles_to_backup_data(profiles, std::nullopt, 1); }),
              "store: Το μέγιστο όριο είναι 1 προφίλ.");
}

TEST(BackupDataToProfilesTest, ChecksAndDefault) {
    const auto profiles = test::sample_profiles(2);
    const json good = credential_profiles_to_backup_data(profiles, profiles[1].profile_id);
    // Each row changes its own copy of the good data, so the rows are independent of each other.
    auto changed = [&](auto change) {
        json data = good;
        change(data);
        return data;
    };
    const std::string invalid_profile = "format: Το backup περιέχει μη έγκυρο προφίλ.";
    const std::string count = "format: Το backup πρέπει να περιέχει από 1 έως 1000 έγκυρα προφίλ.";
    // The version is checked before the profiles, and data that is no object fails already there.
    // An id that differs only by a trailing space counts as a duplicate, as it does when writing.
    const std::pair<json, std::string> cases[] = {
        {changed([](json& d) { d["data_version"] = 2; }),
         "format: Η έκδοση των δεδομένων backup δεν υποστηρίζεται."},
        {changed([](json& d) { d.erase("data_version"); }),
         "format: Η έκδοση των δεδομένων backup δεν υποστηρίζεται."},
        {json::array(), "format: Η έκδοση των δεδομένων backup δεν υποστηρίζεται."},
        {changed([](json& d) { d["profiles"] = json::array(); }), count},
        {changed([](json& d) { d["profiles"] = json::object(); }), count},
        {changed([](json& d) { d["profiles"][1] = json::array(); }), invalid_profile},
        {changed([](json& d) { d["profiles"][1].erase("username"); }), invalid_profile},
        {changed([](json& d) { d["profiles"][1]["password"] = nullptr; }), invalid_profile},
        {changed([](json& d) { d["profiles"][0]["label"] = std::string(121, 'x'); }), invalid_profile},
        {changed([](json& d) { d["profiles"][1]["id"] = d["profiles"][0]["id"].get<std::string>() + " "; }),
         "format: Το backup περιέχει διπλότυπα προφίλ."},
        {changed([](json& d) { d["default_profile_id"] = 5; }),
         "format: Το προεπιλεγμένο προφίλ του backup δεν είναι έγκυρο."},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(outcome([&] { credential_profiles_from_backup_data(data); }), expected)
            << data.dump().substr(0, 120);
    // The good data holds two profiles, one over this limit, and the message names the limit that
    // was passed in.
    EXPECT_EQ(outcome([&] { credential_profiles_from_backup_data(good, 1); }),
              "format: Το backup πρέπει να περιέχει από 1 έως 1 έγκυρα προφίλ.");

    EXPECT_EQ(credential_profiles_from_backup_data(good).default_profile_id, profiles[1].profile_id);
    // A default that is null or names no profile falls back to the first profile, and the missing
    // member below does the same. Only a value of the wrong type, such as the 5 above, is refused.
    for (const json& stored_default : {json("nobody"), json()}) {
        const json data = changed([&](json& d) { d["default_profile_id"] = stored_default; });
        EXPECT_EQ(credential_profiles_from_backup_data(data).default_profile_id, profiles[0].profile_id);
    }
    const json without_default = changed([](json& d) { d.erase("default_profile_id"); });
    EXPECT_EQ(credential_profiles_from_backup_data(without_default).default_profile_id,
              profiles[0].profile_id);
}

TEST_F(ProfileBackupTest, StreamedBackupHasTheFormOfTheWholeValueOne) {
    const ByteVector file = streamed_backup(*profiles_, (*profiles_)[1].profile_id);
    const std::string text(file.begin(), file.end());
    const json container = parse(file), whole = parse(*file_);
    EXPECT_EQ(container.dump(), text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : container.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "encryption", "kdf", "salt", "nonce",
                                              "ciphertext"}));
    // Leaves out salt, nonce and ciphertext, which differ between any two backups.
    for (const char* key : {"format", "version", "encryption", "kdf"})
        EXPECT_EQ(container[key], whole[key]) << key;
    // The content is the whole-value writer's, byte for byte after the time of creation.
    const std::string content = content_of(file), whole_content = content_of(*file_);
    const std::size_t data_at = content.find("\"data\":");
    ASSERT_NE(data_at, std::string::npos);
    // Starts at the data because the two files were made at different moments and their times of
    // creation may differ.
    EXPECT_EQ(content.substr(data_at), whole_content.substr(whole_content.find("\"data\":")));
    // The text before the time is 64 characters long, so the first 60 end inside the name of that
    // member and contain no part of the time.
    EXPECT_EQ(content.substr(0, 60), whole_content.substr(0, 60));

    // Either reading takes either file.
    const std::string expected = whole_reading(*file_);
    // Makes sure that the readings below are compared with a success and not with a shared
    // failure.
    EXPECT_EQ(expected.substr(0, 4), "ok: ");
    // The cast gives both entries the same pointer type; without it the list would mix const and
    // non-const pointers and its type could not be deduced.
    for (const ByteVector* backup : {static_cast<const ByteVector*>(file_), &file}) {
        EXPECT_EQ(whole_reading(*backup), expected);
        EXPECT_EQ(streamed_reading(*backup), expected);
    }
}

// Content outside the plain form our writers usually give (a password with
// a control character, written as \u0001; an escape, a byte order mark and
// numbers written otherwise) is read as before, by both readings.
TEST(BackupContentTest, ContentOutsideThePlainFormIsReadAsBefore) {
    auto profiles = test::sample_profiles(2);
    // JSON requires control characters to be escaped, and the backslash and the quote need an
    // escape too, so this password cannot be copied from the content byte for byte.
    profiles[1].password = "control \x01 character \\ \"";
    const ByteVector written =
        create_encrypted_profile_backup(credential_profiles_to_backup_data(profiles, std::nullopt), PASSWORD);
    ASSERT_NE(content_of(written).find("\\u0001"), std::string::npos);
    const std::string expected = whole_reading(written);
    EXPECT_EQ(expected, "ok: 2 default " + profiles[0].profile_id + " " + profiles[0].profile_id + "/" +
                            std::string(profiles[0].password.view()) + " " + profiles[1].profile_id + "/" +
                                std::string(profiles[1].password.view()));
    EXPECT_EQ(streamed_reading(written), expected);

    const json data = credential_profiles_to_backup_data(test::sample_profiles(1), std::nullopt);
    // Each oddity must read as its plain counterpart: the escape stands for the letter p, 1.0
    // equals 1, the byte order mark is skipped, and the time of creation is accepted although it
    // is a number.
    const std::string content = "\xef\xbb\xbf" +
                                std::string(R"({"format":"harnelo-taxisnet-\u0070rofiles","version":1.0,)") +
                                R"("created_at":-1,"data":)" + data.dump() + "}";
    const ByteVector by_hand = container_around(content, PASSWORD);
    EXPECT_EQ(whole_reading(by_hand).substr(0, 5), "ok: 1");
    EXPECT_EQ(streamed_reading(by_hand), whole_reading(by_hand));
}

TEST(StreamedBackupTest, ManyProfilesCrossThePiecesOfTheEncryption) {
    // 400 profiles: the content spans several pieces of the Base64 and the encryption.
    const auto profiles = test::sample_profiles(400);
    const ByteVector file = streamed_backup(profiles, profiles[7].profile_id, 1000);
    // Guards the purpose of the test: with smaller samples the file might fit in fewer pieces and
    // the crossings would no longer be exercised.
    ASSERT_GT(file.size(), 3u * 65536);
    const LoadedProfiles loaded = read_profiles_from_encrypted_backup(ByteVector(file), PASSWORD, 1000);
    EXPECT_EQ(loaded.profiles, profiles);
    EXPECT_EQ(loaded.default_profile_id, profiles[7].profile_id);
    EXPECT_EQ(whole_reading(file), streamed_reading(file));
    // One less than the 400 profiles in the file, so the count is exactly one over the limit.
    EXPECT_EQ(streamed_reading(file, 399),
              "format: Το backup πρέπει να περιέχει από 1 έως 399 έγκυρα προφίλ.");

    // A tag that begins in one piece of 48 KiB and ends in the next.
    const std::string head = R"({"format":"harnelo-taxisnet-profiles","version":1,"data":{"data_version":1,)"
                             R"("profiles":[)" +
                             credential_profile_to_json(profiles[0]).dump() + R"(],"pad":")";
    const std::string tail = "\"}}";
    // Two pieces are 98304 bytes and the content is 98296. The 16-byte tag therefore has 8 bytes
    // at the end of the second piece and 8 in the third, and the reader must join them and keep
    // them out of the content.
    const std::size_t content_size = 2 * 49152 - 8;  // the tag's first 8 bytes in the second piece
    // The filling makes the content exactly as long as computed. It sits in an extra member of the
    // data, which both readings have to pass over.
    const std::string content = head + std::string(content_size - head.size() - tail.size(), 'x') + tail;
    const ByteVector split = container_around(content, PASSWORD);
    EXPECT_EQ(streamed_reading(split), whole_reading(split));
    EXPECT_EQ(streamed_reading(split).substr(0, 5), "ok: 1");
}

TEST(StreamedBackupTest, ReadingGivesTheAnswersOfTheWholeValueReading) {
    const auto profiles = test::sample_profiles(2);
    const json good = credential_profiles_to_backup_data(profiles, profiles[1].profile_id);
    const std::string envelope =
        R"({"format":"harnelo-taxisnet-profiles","version":1,"created_at":"x","data":)";
    // Changes a copy of the good data and wraps it in the envelope again, so that only the data
    // part differs.
    auto with = [&](auto change) {
        json data = good;
        change(data);
        return envelope + data.dump() + "}";
    };
    // Far deeper than any real owner entry, to see that the one-pass reader treats depth inside a
    // profile as the other reading does.
    std::string nested_entry = std::string(70, '[') + std::string(70, ']');
    // No expected messages are listed: the whole-value reading is the reference, and its own
    // messages are fixed by the content tests above. To cover a new rule of the content, add a row
    // here.
    const std::string contents[] = {
        envelope + good.dump() + "}",
        "not json",
        envelope + good.dump() + "} trailing",
        envelope + good.dump(),
        "\xff",
        R"(["data"])",
        R"({"format":"harnelo-taxisnet-profiles","version":2,"data":{}})",
        R"({"format":["harnelo-taxisnet-profiles"],"version":1,"data":{}})",
        R"({"format":"harnelo-taxisnet-profiles","version":1,"data":[]})",
        R"({"format":"harnelo-taxisnet-profiles","version":1})",
        // A repeated member: the last one counts.
        envelope + R"({"data_version":1},"data":)" + good.dump() + "}",
        envelope + good.dump() + R"(,"data":{"data_version":1}})",
        R"({"data":)" + good.dump() + R"(,"version":1.0,"format":"harnelo-taxisnet-profiles"})",
        with([](json& d) { d["data_version"] = 2; }),
        with([](json& d) { d["data_version"] = json::array({1}); }),
        with([](json& d) { d.erase("data_version"); }),
        with([](json& d) { d["profiles"] = json::array(); }),
        with([](json& d) { d["profiles"] = json::object(); }),
        with([](json& d) { d["profiles"] = 3; }),
        with([](json& d) { d["profiles"][1] = json::array(); }),
        with([](json& d) { d["profiles"][1] = "text"; }),
        with([](json& d) { d["profiles"][1].erase("username"); }),
        with([](json& d) { d["profiles"][0]["label"] = std::string(121, 'x'); }),
        with([](json& d) { d["profiles"][1]["id"] = d["profiles"][0]["id"].get<std::string>() + " "; }),
        with([](json& d) { d["profiles"][0]["owner"]["extra"] = json::array({json::object()}); }),
        with([&](json& d) { d["profiles"][0]["owner"] = json::parse(nested_entry); }),
        with([](json& d) { d["default_profile_id"] = 5; }),
        with([](json& d) { d["default_profile_id"] = json::object(); }),
        with([](json& d) { d["default_profile_id"] = "nobody"; }),
        with([](json& d) { d.erase("default_profile_id"); }),
        // An invalid profile is reported before a repeated id, and a count before both.
        with([](json& d) {
            // Leaves three entries: the second has an empty password and the third repeats the
            // first id. Both faults are present at once, so the answer shows which check comes
            // first.
            d["profiles"].push_back(d["profiles"][0]);
            d["profiles"][1]["password"] = "";
        }),
    };
    for (const std::string& content : contents) {
        // Every row costs a key derivation here and one more in each reading, which is worth
        // knowing before the list grows much longer.
        const ByteVector file = container_around(content, PASSWORD);
        EXPECT_EQ(streamed_reading(file), whole_reading(file)) << content.substr(0, 160);
        // The count comes first when there are too many.
        if (&content == &contents[0] || &content == &std::end(contents)[-1]) {
            // With a limit of 1, the first row has two valid profiles and the last has three
            // entries that are faulty as well, so the count has to win over both other errors.
            EXPECT_EQ(streamed_reading(file, 1), whole_reading(file, 1)) << content.substr(0, 160);
        }
    }
}

TEST(StreamedBackupTest, WritingRefusesWhatTheWholeValueWritingRefuses) {
    auto profiles = test::sample_profiles(2);
    const ByteVector file = streamed_backup(profiles, std::string("nobody"));
    // Read back through the whole-value reading, because the null is visible only in the stored
    // data; the loaded profiles would already show the fallback.
    EXPECT_EQ(read_encrypted_profile_backup(file, PASSWORD)["default_profile_id"], nullptr);
    auto invalid = profiles;
    invalid[1].password.clear();
    EXPECT_EQ(outcome([&] { streamed_backup(invalid, std::nullopt); }), "invalid: Invalid profile password");
    auto duplicate = profiles;
    // The leading space makes the ids differ as text, so the streaming writer must trim them
    // before it compares, as the whole-value writer does.
    duplicate[1].profile_id = " " + duplicate[0].profile_id;
    EXPECT_EQ(outcome([&] { streamed_backup(duplicate, std::nullopt); }),
              "store: Υπάρχουν διπλότυπα προφίλ Taxisnet.");
    EXPECT_EQ(outcome([&] { streamed_backup(profiles, std::nullopt, 1); }),
              "store: Το μέγιστο όριο είναι 1 προφίλ.");
    // The writer gets no function to write to, so the password must be refused before the first
    // piece is handed out.
    EXPECT_EQ(outcome([&] {
                  write_encrypted_profile_backup(profiles, std::nullopt, std::string(11, 'x'), 10, nullptr);
              }),
              "password: Ο κωδικός backup πρέπει να έχει τουλάχιστον 12 χαρακτήρες.");
}

// A backup written by the first version of the program, kept as it was made.
TEST(EarlierBackupTest, ABackupOfTheFirstVersionOpensWithBothReadings) {
    // The file is evidence for the stored format, so a change that makes this test fail must be
    // answered in the reader. Making the file anew would remove what the test protects.
    const auto raw =
        read_file(std::filesystem::path(PELORA_BACKUP_FIXTURES_DIR) / "two_profiles_v1.tqprofilebackup");
    ASSERT_TRUE(raw.has_value());
    const ByteVector file(raw->begin(), raw->end());
    const std::string password = "κωδικός backup 2025";
    const LoadedProfiles loaded = read_profiles_from_encrypted_backup(ByteVector(file), password);
    // An ASSERT, because the lines below index both profiles.
    ASSERT_EQ(loaded.profiles.size(), 2u);
    EXPECT_EQ(loaded.profiles[0].label, "Παπαδοπούλου Ελένη");
    EXPECT_EQ(loaded.profiles[0].password, "Κωδικός!2024");
    EXPECT_EQ(loaded.profiles[0].owner.last_name, "Παπαδοπούλου");
    EXPECT_EQ(loaded.profiles[1].password, "άλλος \"κωδικός\" 7");
    EXPECT_EQ(loaded.default_profile_id, "7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f");
    const LoadedProfiles whole =
        credential_profiles_from_backup_data(read_encrypted_profile_backup(file, password));
    // The literals above check the one-pass reading, and equality with it covers the other reading
    // without repeating them.
    EXPECT_EQ(whole.profiles, loaded.profiles);
    EXPECT_EQ(whole.default_profile_id, loaded.default_profile_id);
}

TEST(Base64Test, StrictDecoding) {
    // Lengths 0 to 6 go through each remainder of a division by 3, so endings with no padding, two
    // signs and one sign all occur.
    for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
        EXPECT_EQ(strict_base64_decode(base64_encode(bytes_of(text))), bytes_of(text)) << text;
    EXPECT_EQ(base64_encode(bytes_of("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64_encode(bytes_of("fo")), "Zm8=");
    // Covers missing, surplus and misplaced padding, white space, a URL-safe letter and bytes
    // outside ASCII. Several entries have a length that is a multiple of 4, so the length check
    // alone would not refuse them. The byte 0x80 is negative where char is signed, which matters
    // to a decoder that looks letters up in a table.
    for (const char* bad : {"Zm8", "Zm8=A", "Z===", "====", "Zm=8", "Zm9v YmFy", "Zm9v\nYmFy", "Zm9_", "=Zm8",
                            "Zm8=Zm9v", "Zm9vYm=y", "Zm9v\xc3\xa9mFy", "Zm9vYmF\x80"})
        EXPECT_FALSE(strict_base64_decode(bad).has_value()) << bad;
    // Decoding in place gives the same bytes.
    std::uint8_t out[6] = {};
    // Returns the number of bytes written: 8 letters give at most 6 bytes, and the two padding
    // signs take away 2. The buffer of 6 is therefore enough for every call here.
    EXPECT_EQ(strict_base64_decode_into("Zm9vYg==", out), 4u);
    EXPECT_EQ(std::string(out, out + 4), "foob");
    EXPECT_EQ(strict_base64_decode_into("Zm9vYmFy", out), 6u);
    EXPECT_EQ(std::string(out, out + 6), "foobar");
    // The padding ends the first group while a second follows, so it is refused although the
    // length is a multiple of 4.
    EXPECT_FALSE(strict_base64_decode_into("Zm9=YmFy", out).has_value());
}

}  // namespace
}  // namespace pelora
