// Passwords must not linger in freed heap memory. This program replaces the
// global operator new and delete: while a measurement runs, every block handed
// back is searched for the passwords of the sample profiles before it goes
// back to the allocator. It counts complete copies only.
//
// Blocks freed by C code (SQLite, OpenSSL) are not seen; none of them holds a
// plaintext password. The replacement allocates with malloc and frees with
// free, so it runs under AddressSanitizer as well (which then checks the
// blocks themselves but not new/delete pairing).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "app/errors.h"
#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "platform/secret_string.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"
#include "profiles/large_profile_database.h"
#include "profiles/profile_backup.h"
#include "profiles/profile_backup_container.h"

namespace {

constexpr std::string_view SECRET_HEAD = "FREED-SECRET-";
constexpr std::string_view SECRET_TAIL = "-Ωμέγα-END";

std::atomic<bool> counting{false};
std::atomic<long> copies_found{0};

// A short password (8 to 16 bytes, as most TAXISnet passwords are): "!",
// SHORT_MARK, four digits, "~" and as many letters as its length needs. A
// std::string keeps up to 15 bytes inside itself, and one moved from keeps
// all of them but the first: so what is counted is the password without its
// first byte. (A 1-byte password cannot be told from any other byte; those
// only go through the same operations.)
constexpr std::string_view SHORT_MARK = "q%";
constexpr std::string_view SHORT_FILL = "Zx#@Wv!!";

// A long password is SECRET_HEAD, digits, SECRET_TAIL; a short one as above.
long count_copies(const char* data, std::size_t size) {
    long found = 0;
    const std::string_view block(data, size);
    for (std::size_t at = block.find(SECRET_HEAD); at != std::string_view::npos;
         at = block.find(SECRET_HEAD, at + 1)) {
        std::size_t end = at + SECRET_HEAD.size();
        while (end < block.size() && block[end] >= '0' && block[end] <= '9') ++end;
        if (block.substr(end, SECRET_TAIL.size()) == SECRET_TAIL) ++found;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t at = block.find(SHORT_MARK); at != std::string_view::npos; at = block.find(SHORT_MARK, at + 1)) {
        const std::size_t end = at + SHORT_MARK.size() + 5;
        if (end <= block.size() && digit(block[at + 2]) && digit(block[at + 3]) && digit(block[at + 4]) &&
            digit(block[at + 5]) && block[at + 6] == '~')
            ++found;
    }
    return found;
}

void inspect_and_free(void* block) noexcept {
    if (block == nullptr) return;
    if (counting.load(std::memory_order_relaxed)) {
        const std::size_t size = malloc_usable_size(block);
        copies_found += count_copies(static_cast<const char*>(block), size);
        std::memset(block, 0, size);  // a copy is counted once, not again when the block is reused
    }
    std::free(block);
}

void* allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { inspect_and_free(block); }
void operator delete[](void* block) noexcept { inspect_and_free(block); }
void operator delete(void* block, std::size_t) noexcept { inspect_and_free(block); }
void operator delete[](void* block, std::size_t) noexcept { inspect_and_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { inspect_and_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { inspect_and_free(block); }

namespace pelora {
namespace {

// A password of `length` bytes (0: a long one) for profile n (below 10,000).
std::string secret_password(int n, std::size_t length) {
    if (length == 0) return std::string(SECRET_HEAD) + std::to_string(n) + std::string(SECRET_TAIL);
    if (length == 1) return "q";
    std::string digits = std::to_string(10000 + n).substr(1);
    const std::string longest = "!" + std::string(SHORT_MARK) + digits + "~" + std::string(SHORT_FILL);
    return longest.substr(0, length);  // a text of its own size: up to 15 bytes inside the object
}

// The password lengths the tests take in turn: a short string's every size
// class (1, 8, 15 bytes inside the object; 16 on the heap) and a long one.
constexpr std::size_t PASSWORD_LENGTHS[] = {1, 8, 15, 16, 0};

CredentialProfile secret_profile(int n, std::size_t password_length = 0) {
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = "Πελάτης " + std::to_string(n);
    profile.username = "user" + std::to_string(n);
    profile.password = secret_password(n, password_length);
    profile.owner.last_name = "ΠΑΠΑΔΟΠΟΥΛΟΣ";
    profile.owner.tax_id = std::to_string(100000000 + n);
    profile.owner.email = "p" + std::to_string(n) + "@example.gr";
    return profile;
}

std::vector<CredentialProfile> secret_profiles(int count) {
    std::vector<CredentialProfile> profiles;
    profiles.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) profiles.push_back(secret_profile(n, PASSWORD_LENGTHS[n % 5]));
    return profiles;
}

// Copies of passwords freed while `operation` runs.
template <class Operation>
long freed_copies_during(Operation&& operation) {
    copies_found = 0;
    counting = true;
    operation();
    counting = false;
    return copies_found.load();
}

// A backup file around `content`, as the writer encrypts it.
std::vector<std::uint8_t> encrypted_backup_of(const std::string& content, const std::string& password) {
    std::vector<std::uint8_t> file;
    const BackupSink append = [&](std::string_view piece) {
        file.insert(file.end(), piece.begin(), piece.end());
    };
    BackupFileWriter writer(password, append);
    writer.add_content(content);
    writer.finish();
    return file;
}

class FreedSecretsTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir{"freed-secrets"};
    EncryptedProfileDatabase db{dir / "data/profiles.sqlite3",
                                key_file_protection_pair(dir / "keys/own.key")};
    std::vector<CredentialProfile> kept;  // results, wiped by the test itself
    void TearDown() override { wipe_passwords(kept); }
};

TEST_F(FreedSecretsTest, SaveGetAndSearchLeaveNoPasswordBehind) {
    auto profile = secret_profile(1);
    EXPECT_EQ(freed_copies_during([&] { db.upsert(profile); }), 0) << "upsert";
    EXPECT_EQ(freed_copies_during([&] { db.upsert(profile); }), 0) << "upsert of a stored profile";
    EXPECT_EQ(freed_copies_during([&] { kept.push_back(*db.get(profile.profile_id)); }), 0) << "get";
    for (const char* query : {"Πελάτης", "user1", ""}) {
        std::vector<CredentialProfile> found;
        EXPECT_EQ(freed_copies_during([&] { found = db.search(query); }), 0) << "search " << query;
        ASSERT_EQ(found.size(), 1u);
        kept.push_back(std::move(found.front()));
    }
    for (const auto& read : kept) EXPECT_EQ(read, profile);
    secure_wipe(profile.password);
}

TEST_F(FreedSecretsTest, ShortPasswordsLeaveNoCopyBehind) {
    for (const std::size_t length : PASSWORD_LENGTHS) {
        SCOPED_TRACE(length);
        auto profile = secret_profile(9000 + static_cast<int>(length), length);
        if (length > 0) ASSERT_EQ(profile.password.size(), length);
        EXPECT_EQ(freed_copies_during([&] { db.upsert(profile); }), 0) << "upsert";
        EXPECT_EQ(freed_copies_during([&] { db.upsert(profile); }), 0) << "upsert of a stored profile";
        EXPECT_EQ(freed_copies_during([&] { kept.push_back(*db.get(profile.profile_id)); }), 0) << "get";
        EXPECT_EQ(kept.back(), profile);
    }
    // A search of 100 results among 300 (the results' map and list grow as
    // they are gathered) and the whole list, as the export reads it.
    db.import_profiles(secret_profiles(300), "merge", std::nullopt);
    std::vector<CredentialProfile> found;
    EXPECT_EQ(freed_copies_during([&] { found = db.search("Πελάτης"); }), 0) << "search";
    EXPECT_EQ(found.size(), 100u);
    wipe_passwords(found);
    EXPECT_EQ(freed_copies_during([&] { found = db.all_profiles(); }), 0) << "all_profiles";
    EXPECT_EQ(found.size(), 305u);
    wipe_passwords(found);
}

TEST_F(FreedSecretsTest, ExportAndImportOfTwoThousandProfilesLeaveNoPasswordBehind) {
    auto profiles = secret_profiles(2000);
    db.import_profiles(profiles, "replace", std::nullopt);
    const std::string backup_password = "κωδικός backup 2026";

    // As the export job does it: straight from the stored profiles into the file.
    std::vector<std::uint8_t> file;
    EXPECT_EQ(freed_copies_during([&] {
                  auto stored = db.all_profiles();
                  PasswordsWipedOnExit wipe_stored(stored);
                  write_encrypted_profile_backup(
                      stored, std::nullopt, backup_password, 100000,
                      [&](std::string_view piece) { file.insert(file.end(), piece.begin(), piece.end()); });
              }),
              0)
        << "export";

    // As the import job does it.
    EXPECT_EQ(freed_copies_during([&] {
                  LoadedProfiles loaded = read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file),
                                                                              backup_password, 100000);
                  PasswordsWipedOnExit wipe_loaded(loaded.profiles);
                  db.import_profiles(loaded.profiles, "replace", loaded.default_profile_id);
              }),
              0)
        << "import";

    // The whole-value operations as well.
    EXPECT_EQ(freed_copies_during([&] {
                  auto data = read_encrypted_profile_backup(file, backup_password);
                  JsonWipedOnExit wipe_data(data);
                  LoadedProfiles loaded = credential_profiles_from_backup_data(data, 100000);
                  PasswordsWipedOnExit wipe_loaded(loaded.profiles);
                  auto again = credential_profiles_to_backup_data(loaded.profiles, std::nullopt, 100000);
                  JsonWipedOnExit wipe_again(again);
                  auto written = create_encrypted_profile_backup(again, backup_password);
              }),
              0)
        << "whole-value";
    EXPECT_EQ(db.count(), 2000);
    wipe_passwords(profiles);
}

TEST_F(FreedSecretsTest, AnAuthenticBackupWithAnotherEnvelopeLeavesNoPasswordBehind) {
    // Written with the right password around content of another version:
    // it is decrypted and parsed in full before the envelope is refused. (A
    // longer text before the password and a text after it, as in the files
    // this program writes: the parser's own token buffers, which it frees
    // unwiped, then never hold a whole password when they grow or go.)
    const std::string backup_password = "κωδικός backup 2026";
    std::string content =
        R"({"note":")" + std::string(100, 'x') +
        R"(","format":"harnelo-taxisnet-profiles","version":2,"data":{"profiles":[{"password":")" +
        std::string(SECRET_HEAD) + "7" + std::string(SECRET_TAIL) + R"(","label":"Πελάτης"}]}})";
    const auto file = encrypted_backup_of(content, backup_password);
    secure_wipe(content);
    EXPECT_EQ(freed_copies_during([&] {
                  try {
                      read_encrypted_profile_backup(file, backup_password);
                      ADD_FAILURE() << "read";
                  } catch (const ProfileBackupFormatError& error) {
                      EXPECT_STREQ(error.what(), BACKUP_NO_PROFILE_DATA);
                  }
              }),
              0);
}

TEST_F(FreedSecretsTest, APasswordThatIsTheLongestAndLastTextLeavesNoCopyBehind) {
    // A parser that gathers each text in a growing buffer of its own frees
    // that buffer unwiped: with the password as the longest and the last
    // text of the content, a whole copy would be left.
    const std::string backup_password = "κωδικός backup 2026";
    std::string content =
        R"({"format":"harnelo-taxisnet-profiles","version":1,"data":{"data_version":1,"profiles":[)"
        R"({"id":"a1","label":"Πελάτης","username":"user","password":")" +
        std::string(SECRET_HEAD) + std::string(150, '7') + std::string(SECRET_TAIL) + R"("}]}})";
    const auto file = encrypted_backup_of(content, backup_password);
    secure_wipe(content);
    EXPECT_EQ(freed_copies_during([&] {
                  auto data = read_encrypted_profile_backup(file, backup_password);
                  JsonWipedOnExit wipe_data(data);
                  LoadedProfiles loaded = credential_profiles_from_backup_data(data);
                  PasswordsWipedOnExit wipe_loaded(loaded.profiles);
                  EXPECT_EQ(loaded.profiles.size(), 1u);
              }),
              0)
        << "whole-value";
    EXPECT_EQ(freed_copies_during([&] {
                  LoadedProfiles loaded =
                      read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), backup_password);
                  PasswordsWipedOnExit wipe_loaded(loaded.profiles);
                  EXPECT_EQ(loaded.profiles.size(), 1u);
              }),
              0)
        << "streamed";
}

TEST(FreedSecretsValidationTest, AProfileRefusedForItsOwnerDetailsLeavesNoPasswordBehind) {
    // The owner's details are checked after the password has been taken
    // into the normalized copy.
    auto profile = secret_profile(3);
    profile.owner.city = std::string(501, 'x');
    EXPECT_EQ(
        freed_copies_during([&] { EXPECT_THROW(_validate_credential_profile(profile), InvalidValueError); }),
        0);
    secure_wipe(profile.password);
}

TEST(FreedSecretsHook, SeesACopyLeftInAFreedString) {
    auto* leaked = new std::string(std::string(SECRET_HEAD) + "7" + std::string(SECRET_TAIL));
    EXPECT_EQ(freed_copies_during([&] { delete leaked; }), 1);
    // A short text moved out of a string object on the heap (as a list's
    // old block when it grows) leaves all but its first byte there.
    for (const std::size_t length : {8u, 15u}) {
        auto* moved_from = new std::string(secret_password(7, length));
        std::string taken = std::move(*moved_from);
        EXPECT_EQ(freed_copies_during([&] { delete moved_from; }), 1) << length;
        secure_wipe(taken);
    }
    // A secret string leaves nothing, moved or dropped.
    auto* secret = new SecretString(secret_password(7, 8));
    auto* moved = new SecretString(std::move(*secret));
    EXPECT_EQ(freed_copies_during([&] {
                  delete secret;
                  delete moved;
              }),
              0);
}

}  // namespace
}  // namespace pelora
