/*
 * Encrypts and decrypts small secrets through protection pairs backed by a key file, and checks
 * the blob size, the file modes, the refusals and the outcome of a race to create the key. The
 * key-file tests share a fixture whose key path lies in a folder that does not exist yet, so the
 * first protect has to create both folder and key. Pairs made for the same path must read each
 * other's blobs. The last tests cover the default key location, the Windows functions on other
 * systems, and AES-256-GCM directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/errors.h"
#include "error_text.h"
#include "isolated_home.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/data_protection/data_protection.h"
#include "platform/data_protection/key_file_protection.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

constexpr const char* PROTECT_FAILED = "Τα Windows δεν μπόρεσαν να κρυπτογραφήσουν τους κωδικούς.";
constexpr const char* UNPROTECT_FAILED = "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.";

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

template <class Call>
std::string credential_store_message(Call call) {
    return test::error_text<CredentialStoreError>(call);
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // Drops the file-type bits but keeps set-id and sticky bits, so comparing with 0600 also rules
    // those out.
    return status.st_mode & 07777;
}

class KeyFileProtectionTest : public ::testing::Test {
protected:
    test::TemporaryDirectory folder{"key-file"};
    fs::path key_path = folder / "PeloraPdfHelper" / "data_protection.key";
};

TEST_F(KeyFileProtectionTest, RoundTripsAndCreatesAPrivateKeyFile) {
    const auto pair = key_file_protection_pair(key_path);
    const Bytes secret = bytes_of("{\"password\":\"κωδικός\"}");
    const Bytes blob = pair.protect(secret);
    EXPECT_EQ(pair.unprotect(blob), secret);
    // GCM does not pad: the ciphertext is as long as the secret, and the blob grows only by the
    // version byte, nonce and tag.
    EXPECT_EQ(blob.size(), 1 + AES_GCM_NONCE_BYTES + secret.size() + AES_GCM_TAG_BYTES);
    EXPECT_EQ(blob[0], KEY_FILE_BLOB_VERSION);
    EXPECT_EQ(fs::file_size(key_path), AES_GCM_KEY_BYTES);
    EXPECT_EQ(mode_of(key_path), 0600u);
    EXPECT_EQ(mode_of(key_path.parent_path()), 0700u);
    // A new nonce every time, and another pair on the same key file reads it.
    EXPECT_NE(pair.protect(secret), blob);
    EXPECT_EQ(key_file_protection_pair(key_path).unprotect(blob), secret);
    // An empty secret still gives a blob that can be read back, unlike the empty blob, which is
    // refused in the next test.
    EXPECT_TRUE(pair.unprotect(pair.protect({})).empty());
}

TEST_F(KeyFileProtectionTest, UnprotectFailsOnAnotherKeyOrChangedBlobWithItsMessage) {
    const auto pair = key_file_protection_pair(key_path);
    const auto other = key_file_protection_pair(folder / "other" / "data_protection.key");
    const Bytes blob = pair.protect(bytes_of("secret"));
    // Protecting creates the second key file. Without this call the last check would fail for want
    // of a key, not because the key is a different one.
    other.protect(bytes_of("makes the other key"));

    std::vector<Bytes> refused{Bytes{}, Bytes(blob.begin(), blob.begin() + 20)};
    // Flips one bit at a time, each in a fresh copy: in the version byte, near the start, and in
    // the last byte.
    for (std::size_t i : {std::size_t{0}, std::size_t{5}, blob.size() - 1}) {
        Bytes changed = blob;
        changed[i] ^= 0x01;
        refused.push_back(changed);
    }
    for (const auto& candidate : refused)
        EXPECT_EQ(credential_store_message([&] { pair.unprotect(candidate); }), UNPROTECT_FAILED);
    EXPECT_EQ(credential_store_message([&] { other.unprotect(blob); }), UNPROTECT_FAILED);
}

TEST_F(KeyFileProtectionTest, UnprotectNeverCreatesAKey) {
    const auto pair = key_file_protection_pair(key_path);
    // A newly made key could not open an existing blob, so a missing key has to be an error here
    // and must leave the disk untouched.
    EXPECT_EQ(credential_store_message([&] { pair.unprotect(Bytes(40, 1)); }), UNPROTECT_FAILED);
    EXPECT_FALSE(fs::exists(key_path));
}

TEST_F(KeyFileProtectionTest, RefusesKeyFilesOthersCouldReadOrThatAreNotOneKey) {
    key_file_protection_pair(key_path).protect(bytes_of("x"));
    const Bytes blob = key_file_protection_pair(key_path).protect(bytes_of("secret"));

    // Takes the mode from 0600 to 0644. The key itself is unchanged, so the refusals below can
    // only come from the permissions.
    fs::permissions(key_path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    EXPECT_EQ(credential_store_message([&] { key_file_protection_pair(key_path).protect(bytes_of("x")); }),
              PROTECT_FAILED);
    EXPECT_EQ(credential_store_message([&] { key_file_protection_pair(key_path).unprotect(blob); }), UNPROTECT_FAILED);
    // Back to 0600, so that the next check differs from a good file in its owner alone.
    fs::permissions(key_path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);

    if (::geteuid() == 0) {  // only root can give a file away
        // Root can normally still open the file after this, so the refusal has to come from the
        // ownership and not from a failed read.
        ASSERT_EQ(::chown(key_path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(credential_store_message([&] { key_file_protection_pair(key_path).unprotect(blob); }),
                  UNPROTECT_FAILED);
        ASSERT_EQ(::chown(key_path.c_str(), 0, 0), 0);
    }
    // With mode and owner restored the old blob opens again, which shows that the refusals did not
    // replace the key.
    EXPECT_EQ(key_file_protection_pair(key_path).unprotect(blob), bytes_of("secret"));

    // One byte short of the 32 that AES-256 needs; the file must be refused, not padded or
    // replaced.
    test::write_file(key_path, std::string(31, 'k'));
    EXPECT_EQ(credential_store_message([&] { key_file_protection_pair(key_path).protect(bytes_of("x")); }),
              PROTECT_FAILED);
    fs::remove(key_path);
    // The link's target gets the right length and an owner-only mode, leaving the link itself as
    // the reason to refuse.
    fs::create_symlink(folder / "elsewhere.key", key_path);
    test::write_file(folder / "elsewhere.key", std::string(32, 'k'));
    fs::permissions(folder / "elsewhere.key", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    EXPECT_EQ(credential_store_message([&] { key_file_protection_pair(key_path).protect(bytes_of("x")); }),
              PROTECT_FAILED);
}

TEST_F(KeyFileProtectionTest, PairsRacingToCreateTheKeyAgreeOnOne) {
    std::vector<ProtectionPair> pairs;
    for (int i = 0; i < 6; ++i) pairs.push_back(key_file_protection_pair(key_path));
    // Sized before the threads start, so each one writes to its own element and nothing
    // reallocates.
    std::vector<Bytes> blobs(pairs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        threads.emplace_back([&, i] { blobs[i] = pairs[i].protect(bytes_of("shared " + std::to_string(i))); });
    for (auto& thread : threads) thread.join();
    // Each blob is opened by the next pair, wrapping from 5 to 0, so a pair that had kept a key of
    // its own would break the ring.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[(i + 1) % pairs.size()].unprotect(blobs[i]), bytes_of("shared " + std::to_string(i)));
    // Only the key remains in the folder: no temporary files left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(key_path.parent_path()), fs::directory_iterator()), 1);
}

TEST(DefaultProtectionTest, KeyFileLivesInTheUsersConfigurationFolder) {
    // The variable's value goes straight into a path, so XDG_CONFIG_HOME must be set before this
    // test runs.
    const fs::path expected = fs::path(std::getenv("XDG_CONFIG_HOME")) / "PeloraPdfHelper" / "data_protection.key";
    EXPECT_EQ(default_protection_key_path(), expected);
    const auto pair = default_protection_pair();
    EXPECT_EQ(pair.unprotect(pair.protect(bytes_of("αβγ"))), bytes_of("αβγ"));
    EXPECT_TRUE(fs::exists(expected));
}

TEST(WindowsDataProtectionTest, RefusesOffWindows) {
#ifndef _WIN32
    const std::string message = "Η ασφαλής αποθήκευση υποστηρίζεται μόνο σε Windows.";
    EXPECT_EQ(credential_store_message([] { _protect_for_current_windows_user(bytes_of("x")); }), message);
    EXPECT_EQ(credential_store_message([] { _unprotect_for_current_windows_user(bytes_of("x")); }), message);
#endif
}

TEST(AesGcmTest, AssociatedDataIsAuthenticated) {
    const Bytes key(32, 7), nonce(12, 9), plaintext = bytes_of("payload");
    const Bytes sealed = aes_256_gcm_encrypt(key, nonce, bytes_of("one"), plaintext);
    EXPECT_EQ(aes_256_gcm_decrypt(key, nonce, bytes_of("one"), sealed), plaintext);
    // Key, nonce and ciphertext are the same as above; the different associated data alone makes
    // the tag check fail.
    EXPECT_FALSE(aes_256_gcm_decrypt(key, nonce, bytes_of("two"), sealed).has_value());
    // 15 bytes cannot even hold the 16-byte tag, so this has to be turned away before any
    // decryption.
    EXPECT_FALSE(aes_256_gcm_decrypt(key, nonce, {}, Bytes(15, 0)).has_value());
}

}  // namespace
}  // namespace pelora
