// The profile store on a failing disk and in a damaged file: a store whose
// first page or whose middle pages were overwritten is refused when it opens,
// untouched, and can be set aside; a store whose disk fills during a save or
// an import rolls back, says so in Greek and stays readable.
#include "profiles/store_faults.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "error_text.h"
#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profile_samples.h"
#include "profiles/large_profile_database.h"
#include "small_disk.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t SMALL_LIMIT = 10000;
constexpr std::size_t PAGE_BYTES = 16384;

class StoreFaultsTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir{"store"};
    ProtectionPair pair = key_file_protection_pair(dir / "keys/own.key");

    EncryptedProfileDatabase open(const fs::path& path) const {
        return EncryptedProfileDatabase(path, pair, SMALL_LIMIT);
    }

    // Every profile readable and each found again by its user name.
    static void expect_intact(const EncryptedProfileDatabase& store,
                              const std::vector<CredentialProfile>& expected) {
        EXPECT_EQ(store.all_profiles(), expected);
        for (const auto& profile : expected) {
            const auto found = store.search(profile.username, 1);
            EXPECT_TRUE(found.size() == 1 && found.front().profile_id == profile.profile_id)
                << profile.username;
        }
    }
};

// Rewritten without free pages, so that any page overwritten is one in use.
void compact(const fs::path& path) {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    db.exec("VACUUM");
}

// The file offset of a page of `name` (a table or an index): its first page,
// or with `middle` the leaf page in the middle of it.
std::size_t page_offset(const fs::path& path, const std::string& name, bool middle) {
    SQLite::Database db(path.string());
    SQLite::Statement query(db, middle ? "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' "
                                         "ORDER BY pageno LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM dbstat "
                                         "WHERE name = ?1 AND pagetype = 'leaf')"
                                       : "SELECT rootpage FROM sqlite_master WHERE name = ?1");
    query.bind(1, name);
    if (!query.executeStep()) throw std::runtime_error("no page of " + name);
    return static_cast<std::size_t>(query.getColumn(0).getInt64() - 1) * PAGE_BYTES;
}

std::string damaged_message(const fs::path& path) {
    return "Η βάση προφίλ «" + path.string() +
           "» είναι κατεστραμμένη και δεν μπορεί να διαβαστεί. Μπορείτε να επαναφέρετε τα προφίλ από "
           "αντίγραφο "
           "ασφαλείας.";
}

TEST_F(StoreFaultsTest, ADamagedFileIsRefusedUntouchedAndCanBeSetAside) {
    const fs::path path = dir / "professional_profiles.sqlite3";
    open(path).import_profiles(test::sample_profiles(300), "replace", std::nullopt);
    compact(path);
    const std::string sound = test::read_file_bytes(path);
    ASSERT_GT(sound.size(), 20 * PAGE_BYTES);
    // A power cut on a cheap disk: the first page, or pages in the middle, overwritten.
    const std::pair<std::size_t, std::size_t> damages[] = {{0, 100},
                                                           {page_offset(path, "profiles", true), PAGE_BYTES}};
    for (const auto& [offset, length] : damages) {
        std::string damaged = sound;
        std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(offset), length, '\x5A');
        test::write_file(path, damaged);

        try {
            open(path);
            ADD_FAILURE() << "a damaged store opened (offset " << offset << ")";
        } catch (const DamagedProfileDatabaseError& error) {
            EXPECT_EQ(error.what(), damaged_message(path));
            EXPECT_EQ(error.path(), path);
        }
        EXPECT_EQ(test::read_file_bytes(path), damaged) << "never written to";

        test::write_file(path.string() + "-wal", "log of the damaged store");
        const fs::path kept = set_aside_damaged_database(path);
        EXPECT_EQ(kept.parent_path(), path.parent_path());
        EXPECT_TRUE(kept.filename().string().starts_with("professional_profiles.damaged-20"));
        EXPECT_EQ(test::read_file_bytes(kept), damaged);
        EXPECT_EQ(test::read_file_bytes(kept.string() + "-wal"), "log of the damaged store");
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
        // An empty store in its place, into which a backup can be imported.
        EXPECT_EQ(open(path).count(), 0);
        open(path).import_profiles(test::sample_profiles(2), "replace", std::nullopt);
        EXPECT_EQ(open(path).count(), 2);
        fs::remove(kept);
        fs::remove(kept.string() + "-wal");
    }
}

// Damage in the search index is not looked for when the store opens; the
// search that reads it reports it, and nothing is written.
TEST_F(StoreFaultsTest, DamageInTheSearchIndexIsReportedByTheSearch) {
    const fs::path path = dir / "professional_profiles.sqlite3";
    const auto profiles = test::sample_profiles(300);
    open(path).import_profiles(profiles, "replace", std::nullopt);
    compact(path);
    std::string bytes = test::read_file_bytes(path);
    std::fill_n(
        bytes.begin() + static_cast<std::ptrdiff_t>(page_offset(path, "idx_profile_search_lookup", false)),
        PAGE_BYTES, '\x5A');
    test::write_file(path, bytes);
    const auto store = open(path);
    EXPECT_EQ(test::error_text<LargeProfileDatabaseError>([&] { store.search(profiles[7].username); }),
              damaged_message(path));
    EXPECT_EQ(test::read_file_bytes(path), bytes);
}

TEST_F(StoreFaultsTest, AFillingDiskRollsBackSavesAndImports) {
    test::SmallDisk disk;
    if (const std::string why = disk.mount(dir / "data", 2048); !why.empty()) GTEST_SKIP() << why;
    const fs::path path = disk.folder() / "professional_profiles.sqlite3";
    const auto stored = test::sample_profiles(3);
    const auto store = open(path);
    store.import_profiles(stored, "replace", stored[1].profile_id);
    disk.fill(40 * 1024);  // room to open the store, not for what is written

    const std::string full =
        " Δεν υπάρχει αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο «" + path.string() + "».";
    CredentialProfile added = test::sample_profile(500);
    CredentialProfile changed = stored[0];
    changed.label = "Άλλη ετικέτα";
    const std::pair<std::string, std::function<void()>> operations[] = {
        {"Δεν ήταν δυνατή η αποθήκευση του προφίλ." + full, [&] { store.upsert(added); }},
        {"Δεν ήταν δυνατή η αποθήκευση του προφίλ." + full, [&] { store.upsert(changed); }},
        {"Η εισαγωγή στη βάση προφίλ απέτυχε." + full,
         [&] { store.import_profiles(test::sample_profiles(200), "replace", std::nullopt); }},
        {"Η εισαγωγή στη βάση προφίλ απέτυχε." + full,
         [&] { store.import_profiles(test::sample_profiles(200), "merge", std::nullopt); }},
    };
    for (const auto& [message, operation] : operations) {
        EXPECT_EQ(test::error_text<LargeProfileDatabaseError>(operation), message);
        expect_intact(store, stored);
        EXPECT_EQ(store.get_default_profile_id(), stored[1].profile_id);
    }
    disk.release();
    store.upsert(added);
    EXPECT_EQ(store.count(), 4);
}

}  // namespace
}  // namespace pelora
