// What the store deletes or replaces must be gone from the file's bytes.
// SQLite overwrites freed cells only with secure delete on, and its own
// default (which the Windows build keeps) is off; Debian builds it on. Every
// connection of these tests starts with it off, as there, before the store
// sets its own pragmas.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unordered_set>

#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profile_samples.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace {

constexpr std::int64_t SMALL_LIMIT = 10000;

int secure_delete_off(sqlite3* db, char**, const sqlite3_api_routines*) {
    return sqlite3_exec(db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
}

// The stored payloads and index tokens of a database file, as bytes.
struct StoredBlobs {
    std::set<std::string> payloads, tokens;
};

StoredBlobs stored_blobs(const std::filesystem::path& file) {
    SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);  // checkpoints when closed
    StoredBlobs blobs;
    for (auto [sql, into] : {std::pair{"SELECT encrypted_payload FROM profiles", &blobs.payloads},
                             std::pair{"SELECT token_hash FROM profile_search_index", &blobs.tokens}}) {
        SQLite::Statement query(raw, sql);
        while (query.executeStep()) {
            const auto column = query.getColumn(0);
            into->emplace(static_cast<const char*>(column.getBlob()),
                          static_cast<std::size_t>(column.getBytes()));
        }
    }
    return blobs;
}

std::string file_bytes(const std::filesystem::path& file) {
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));  // every row is in the file itself
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many of `pieces` (all of one length) occur in `bytes`: one pass over
// the bytes, each window looked up in a set.
int occurring(const std::string& bytes, const std::set<std::string>& pieces) {
    if (pieces.empty()) return 0;
    const std::size_t length = pieces.begin()->size();
    std::unordered_set<std::string_view> wanted(pieces.begin(), pieces.end()), seen;
    for (std::size_t at = 0; at + length <= bytes.size(); ++at) {
        const std::string_view window(bytes.data() + at, length);
        if (wanted.count(window) != 0) seen.insert(window);
    }
    return static_cast<int>(seen.size());
}

// Sixteen bytes from the middle of each payload.
std::set<std::string> middles(const std::set<std::string>& payloads) {
    std::set<std::string> pieces;
    for (const auto& payload : payloads) pieces.insert(payload.substr(payload.size() / 2 - 8, 16));
    return pieces;
}

std::set<std::string> gone(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> pieces;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(pieces, pieces.end()));
    return pieces;
}

class DeletedRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&secure_delete_off)), SQLITE_OK);
        // The default is really off now.
        SQLite::Database probe(":memory:");
        SQLite::Statement pragma(probe, "PRAGMA secure_delete");
        ASSERT_TRUE(pragma.executeStep());
        ASSERT_EQ(pragma.getColumn(0).getInt(), 0);
    }
    void TearDown() override { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&secure_delete_off)); }

    test::TemporaryDirectory dir{"deleted-rows"};
    ProtectionPair pair = key_file_protection_pair(dir / "keys/own.key");
};

// A replacing import frees every stored row, and none of them, payload or
// index token, may be left in the file's bytes, whether the import takes
// back about as many pages as it freed or far fewer.
TEST_F(DeletedRowsTest, AReplacingImportLeavesNoOldRowInTheFile) {
    for (const int replacing : {1500, 40}) {
        SCOPED_TRACE(replacing);
        const auto file = dir / ("replaced-" + std::to_string(replacing) + ".sqlite3");
        const EncryptedProfileDatabase db(file, pair, SMALL_LIMIT);
        db.import_profiles(test::sample_profiles(1500), "replace", std::nullopt);
        const StoredBlobs before = stored_blobs(file);
        std::vector<CredentialProfile> newer;
        for (int n = 0; n < replacing; ++n) newer.push_back(test::sample_profile(100000 + n));
        ASSERT_EQ(db.import_profiles(newer, "replace", std::nullopt).imported,
                  static_cast<std::size_t>(replacing));
        const StoredBlobs after = stored_blobs(file);

        const std::string bytes = file_bytes(file);
        const auto gone_tokens = gone(before.tokens, after.tokens);
        EXPECT_EQ(occurring(bytes, middles(after.payloads)), replacing);  // the search finds what is there
        EXPECT_EQ(occurring(bytes, middles(before.payloads)), 0);
        EXPECT_GT(gone_tokens.size(), 10000u);
        EXPECT_EQ(occurring(bytes, gone_tokens), 0);
    }
}

// A profile deleted, or saved again with other details, leaves neither its
// old payload nor the index tokens it no longer has.
TEST_F(DeletedRowsTest, ADeletedOrChangedProfileLeavesNoOldRowInTheFile) {
    const auto file = dir / "single.sqlite3";
    const EncryptedProfileDatabase db(file, pair, SMALL_LIMIT);
    const auto profiles = test::sample_profiles(200);
    db.import_profiles(profiles, "replace", std::nullopt);
    // Numbers that begin no other profile's: their whole values' tokens are theirs alone.
    const auto& deleted = profiles[150];
    auto changed = profiles[151];
    const StoredBlobs before = stored_blobs(file);
    db.delete_profile(deleted.profile_id);
    changed.owner.last_name = "ΑΛΛΑΓΜΕΝΟΣ";
    changed.label = "Άλλη ετικέτα";
    db.upsert(changed);
    const StoredBlobs after = stored_blobs(file);

    const std::string bytes = file_bytes(file);
    const auto gone_payloads = gone(before.payloads, after.payloads);
    const auto gone_tokens = gone(before.tokens, after.tokens);
    EXPECT_EQ(gone_payloads.size(), 2u);
    EXPECT_GE(gone_tokens.size(), 10u);  // the tokens of the old values no other profile has
    EXPECT_EQ(occurring(bytes, middles(gone_payloads)), 0);
    EXPECT_EQ(occurring(bytes, gone_tokens), 0);
    EXPECT_EQ(occurring(bytes, middles(after.payloads)), 199);
}

}  // namespace
}  // namespace pelora
