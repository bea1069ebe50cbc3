// A backup file is read from anywhere: a crafted entry of a great many
// members must cost time in proportion to its size, and the reader's
// checkpoint (the window's "Ακύρωση") must be able to end the read at any
// entry and inside a long one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "profiles/profile_backup.h"
#include "profiles/profile_backup_container.h"

namespace pelora {
namespace {

const std::string PASSWORD = "σωστός κωδικός 12";

std::vector<std::uint8_t> encrypted_backup_of(const std::string& content) {
    std::vector<std::uint8_t> file;
    const BackupSink append = [&](std::string_view piece) { file.insert(file.end(), piece.begin(), piece.end()); };
    BackupFileWriter writer(PASSWORD, append);  // keeps the sink by reference
    writer.add_content(content);
    writer.finish();
    return file;
}

std::string entry(int n, const std::string& extra_members = "") {
    const std::string id = "id" + std::to_string(n);
    return R"({"id":")" + id + R"(","label":"Πελάτης )" + std::to_string(n) + R"(","username":"user)" +
           std::to_string(n) + R"(","password":"κωδικός )" + std::to_string(n) + R"(")" + extra_members + "}";
}

std::string content_of(const std::vector<std::string>& entries) {
    std::string content =
        R"({"format":"harnelo-taxisnet-profiles","version":1,"data":{"data_version":1,"default_profile_id":null,"profiles":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) content += (i == 0 ? "" : ",") + entries[i];
    return content + "]}}";
}

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

TEST(BackupReadLimitsTest, AnEntryOfManyMembersIsReadWithTheLastOfARepeatedName) {
    // 200,000 extra members, a repeated "label" among them: a lookup of each
    // member in turn would take minutes here.
    std::string extra;
    for (int n = 0; n < 200000; ++n) extra += R"(,"x)" + std::to_string(n) + R"(":1)";
    extra += R"(,"label":"Τελευταία")";
    const auto file = encrypted_backup_of(content_of({entry(1, extra), entry(2)}));
    const LoadedProfiles loaded = read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), PASSWORD);
    ASSERT_EQ(loaded.profiles.size(), 2u);
    EXPECT_EQ(loaded.profiles[0].label, "Τελευταία");
    EXPECT_EQ(loaded.profiles[0].password, "κωδικός 1");
    EXPECT_EQ(loaded.profiles[1].label, "Πελάτης 2");
}

TEST(BackupReadLimitsTest, TheCheckpointEndsTheReadBetweenEntriesAndInsideALongOne) {
    std::vector<std::string> entries;
    for (int n = 0; n < 50; ++n) entries.push_back(entry(n));
    std::string extra;
    for (int n = 0; n < 20000; ++n) extra += R"(,"x)" + std::to_string(n) + R"(":"y")";
    const struct {
        const char* name;
        std::string content;
        int calls_before_stop;
        int expected_calls;
    } cases[] = {
        {"between entries", content_of(entries), 10, 11},
        {"inside one entry", content_of({entry(0, extra)}), 1, 2},  // its 40,000 texts and names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto checkpoint = [&] {
            if (++calls > c.calls_before_stop) throw Stopped();
        };
        const auto file = encrypted_backup_of(c.content);
        EXPECT_THROW(read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), PASSWORD, 1000, checkpoint),
                     Stopped);
        EXPECT_EQ(calls, c.expected_calls);
        // Without a stop the same file reads whole.
        calls = -1000000;
        EXPECT_NO_THROW(read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), PASSWORD, 1000, checkpoint));
    }
}

}  // namespace
}  // namespace pelora
