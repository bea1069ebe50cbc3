// The stores under a kill and a full disk. A child process runs a bulk
// import, a backup export or a run of profile saves and is killed (SIGKILL)
// at a random moment; afterwards the database must open, pass SQLite's
// integrity check and hold exactly the profiles of before or of after each
// step, and a backup of the same name must be the old file or the complete
// new one. The same operations under a file-size limit must fail with their
// Greek message and change nothing.
//
// ctest runs a short round (PELORA_CRASH_KILLS kills per operation, an import
// of PELORA_CRASH_PROFILES profiles); scripts/crash-safety-loop runs the long
// one by hand.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "app/errors.h"
#include "app/file_io.h"
#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profile_samples.h"
#include "profiles/json_limits.h"
#include "profiles/large_profile_database.h"
#include "profiles/profile_backup.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ids = std::set<std::string>;

const std::string BACKUP_PASSWORD = "κωδικός backup δοκιμής";
constexpr int SAVES_PER_CHILD = 20;

int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

int kills() { return setting("PELORA_CRASH_KILLS", 3); }
int import_size() { return setting("PELORA_CRASH_PROFILES", 1000); }

// Runs `work` in a child process. With a delay, the child is killed then
// (if it still runs); returns whether it finished on its own, with exit 0.
bool run_child(const std::function<void()>& work, std::optional<Clock::duration> kill_after = std::nullopt) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        try {
            work();
        } catch (const std::exception& error) {
            std::cerr << "child failed: " << error.what() << std::endl;
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (kill_after) {
        std::this_thread::sleep_for(*kill_after);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CrashSafetyTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir{"crash"};
    fs::path key_path = dir / "keys/own.key";
    fs::path path = dir / "data/professional_profiles.sqlite3";
    fs::path pristine = dir / "pristine.sqlite3";
    std::mt19937 random{std::random_device{}()};

    EncryptedProfileDatabase open() const {
        return EncryptedProfileDatabase(path, key_file_protection_pair(key_path));
    }

    // The database's ids after SQLite's integrity check; fails the test when
    // the file does not open or is damaged.
    Ids stored_ids() const {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
        SQLite::Statement check(raw, "PRAGMA integrity_check");
        check.executeStep();
        EXPECT_EQ(check.getColumn(0).getString(), "ok");
        Ids ids;
        SQLite::Statement query(raw, "SELECT profile_id FROM profiles");
        while (query.executeStep()) ids.insert(query.getColumn(0).getString());
        return ids;
    }

    // The database as it is now, to start every round from.
    void keep_pristine() {
        open().count();  // every connection closed: the WAL is folded in
        fs::copy_file(path, pristine, fs::copy_options::overwrite_existing);
    }
    void restore_pristine() {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(path.string() + suffix);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
    }

    Clock::duration random_moment(Clock::duration whole) {
        std::uniform_int_distribution<long long> pick(
            0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
        return std::chrono::microseconds(pick(random));
    }

    // How long `work` takes in a child, run to its end.
    Clock::duration timed(const std::function<void()>& work) {
        const auto start = Clock::now();
        EXPECT_TRUE(run_child(work));
        return Clock::now() - start;
    }
};

Ids ids_of(const std::vector<CredentialProfile>& profiles, Ids ids = {}) {
    for (const auto& profile : profiles) ids.insert(profile.profile_id);
    return ids;
}

TEST_F(CrashSafetyTest, AKilledImportLeavesTheProfilesOfBeforeOrOfAfter) {
    open().import_profiles(test::sample_profiles(3), "merge", std::nullopt);
    const Ids before = stored_ids();
    std::vector<CredentialProfile> incoming;
    for (int n = 0; n < import_size(); ++n) incoming.push_back(test::sample_profile(1000000 + n));
    const Ids after = ids_of(incoming, before);
    keep_pristine();
    auto import = [&] { open().import_profiles(incoming, "merge", std::nullopt); };

    const auto whole = timed(import);
    EXPECT_EQ(stored_ids(), after);
    int interrupted = 0, left_before = 0;
    for (int round = 0; round < kills(); ++round) {
        restore_pristine();
        if (!run_child(import, random_moment(whole))) ++interrupted;
        const Ids ids = stored_ids();
        EXPECT_TRUE(ids == before || ids == after) << "round " << round << ": " << ids.size() << " profiles";
        if (ids == before) ++left_before;
    }
    std::cout << "import of " << incoming.size()
              << " profiles: " << std::chrono::duration<double>(whole).count() << " s; killed " << interrupted
              << " of " << kills() << " times; " << left_before << " left the profiles of before, "
              << kills() - left_before << " those of after\n";
    EXPECT_EQ(open().count(), static_cast<std::int64_t>(stored_ids().size()));
}

TEST_F(CrashSafetyTest, AKilledSaveLeavesEachProfileWhollyThereOrNot) {
    open().import_profiles(test::sample_profiles(3), "merge", std::nullopt);
    const Ids before = stored_ids();
    keep_pristine();
    std::vector<CredentialProfile> saved;
    for (int n = 0; n < SAVES_PER_CHILD; ++n) saved.push_back(test::sample_profile(2000000 + n));
    auto saves = [&] {
        const auto db = open();
        for (const auto& profile : saved) db.upsert(profile);
    };

    const auto whole = timed(saves);
    for (int round = 0; round < kills(); ++round) {
        restore_pristine();
        run_child(saves, random_moment(whole));
        const Ids ids = stored_ids();
        // Saves happen in order: what is there is `before` and a prefix of them.
        std::size_t done = 0;
        while (done < saved.size() && ids.count(saved[done].profile_id) != 0) ++done;
        std::vector<CredentialProfile> prefix(saved.begin(),
                                              saved.begin() + static_cast<std::ptrdiff_t>(done));
        EXPECT_EQ(ids, ids_of(prefix, before)) << "round " << round;
        std::cout << "saves: killed after " << done << " of " << saved.size() << "\n";
        const auto db = open();
        for (const auto& profile : prefix) EXPECT_EQ(db.get(profile.profile_id), profile);
    }
}

TEST_F(CrashSafetyTest, AKilledExportLeavesTheOldBackupOrTheCompleteNewOne) {
    const auto db = open();
    db.import_profiles(test::sample_profiles(std::min(import_size(), 2000)), "merge", std::nullopt);
    const fs::path target = dir / "backups/profiles.tqprofilebackup";
    const auto old_data = credential_profiles_to_backup_data({test::sample_profile(7)}, std::nullopt);
    const auto old_file = create_encrypted_profile_backup(old_data, BACKUP_PASSWORD);
    const std::string old_bytes(old_file.begin(), old_file.end());
    auto export_backup = [&] {
        auto profiles = open().all_profiles();
        PasswordsWipedOnExit wipe_profiles(profiles);
        auto data = credential_profiles_to_backup_data(profiles, std::nullopt, 100000);
        JsonWipedOnExit wipe_data(data);
        const auto file = create_encrypted_profile_backup(data, BACKUP_PASSWORD);
        write_file_replacing(target, dir / "backups/.profiles.tqprofilebackup.tmp",
                             std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    };

    test::write_file(target, old_bytes);
    const auto whole = timed(export_backup);
    const auto expected_count = static_cast<std::size_t>(db.count());
    for (int round = 0; round < kills(); ++round) {
        test::write_file(target, old_bytes);
        run_child(export_backup, random_moment(whole));
        const std::string bytes = test::read_file_bytes(target);
        std::cout << "export: " << (bytes == old_bytes ? "the old backup" : "the new backup")
                  << " after the kill\n";
        if (bytes == old_bytes) continue;
        const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
        auto data = read_encrypted_profile_backup(raw, BACKUP_PASSWORD);  // complete, or this throws
        EXPECT_EQ(credential_profiles_from_backup_data(data, 100000).profiles.size(), expected_count);
    }
}

// Under a file-size limit (a full disk) each operation fails with its own
// message and changes nothing.
TEST_F(CrashSafetyTest, AFullDiskChangesNothing) {
    open().import_profiles(test::sample_profiles(3), "merge", std::nullopt);
    const Ids before = stored_ids();
    const fs::path target = dir / "backups/profiles.tqprofilebackup";
    test::write_file(target, "old backup");
    keep_pristine();

    // 32 KiB: room for SQLite's shared memory, not for what the operations write.
    auto limited = [](const std::function<std::string()>& work, std::string expected) {
        return [work, expected] {
            ::signal(SIGXFSZ, SIG_IGN);  // writes fail with EFBIG instead of ending the process
            const rlimit limit{32768, 32768};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no limit");
            const std::string message = work();
            if (message.empty()) throw std::runtime_error("it did not fail");
            // The operation's own message first; the reason the disk gave may follow.
            if (!expected.empty() && !message.starts_with(expected))
                throw std::runtime_error("refused with: " + message);
        };
    };
    // A profile whose index rows alone fill more than the limit.
    CredentialProfile large = test::sample_profile(4000000);
    large.label = test::greek_text(120);
    large.username = std::string(200, 'u');
    for (const auto& field_spec : OWNER_FIELD_SPECS) large.owner.*field_spec.member = test::greek_text(500);
    auto message_of = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const LargeProfileDatabaseError& error) {
            return error.what();
        }
        return {};
    };
    std::vector<CredentialProfile> incoming;
    for (int n = 0; n < 500; ++n) incoming.push_back(test::sample_profile(3000000 + n));

    const std::tuple<const char*, std::string, std::function<std::string()>> operations[] = {
        {"import", "Η εισαγωγή στη βάση προφίλ απέτυχε.",
         [&] { return message_of([&] { open().import_profiles(incoming, "merge", std::nullopt); }); }},
        {"save", "Δεν ήταν δυνατή η αποθήκευση του προφίλ.",
         [&] { return message_of([&] { open().upsert(large); }); }},
        {"export", "",
         [&]() -> std::string {
             try {
                 const auto file = create_encrypted_profile_backup(
                     credential_profiles_to_backup_data(incoming, std::nullopt, 100000), BACKUP_PASSWORD);
                 write_file_replacing(
                     target, dir / "backups/.profiles.tmp",
                     std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
             } catch (const std::exception& error) {
                 return error.what();  // the window shows its own text for a failed write
             }
             return {};
         }},
    };
    for (const auto& [name, expected, operation] : operations) {
        restore_pristine();
        EXPECT_TRUE(run_child(limited(operation, expected))) << name;
        EXPECT_EQ(stored_ids(), before) << name;
        EXPECT_EQ(test::read_file_bytes(target), "old backup") << name;
        EXPECT_FALSE(fs::exists(dir / "backups/.profiles.tmp")) << name;
    }
}

}  // namespace
}  // namespace pelora
