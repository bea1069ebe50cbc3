// Moving a finished file into place without ever replacing another one, and
// reading a file whole.
#include "app/file_io.h"

#include <gtest/gtest.h>

#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

// Number 0 means the name as it is, so a caller can count up from 0 and try the plain name first.
// Without an extension the number goes at the end.
TEST(NumberedPath, PutsTheNumberBeforeTheExtension) {
    const fs::path folder = fs::path(u8"/λήψεις");
    EXPECT_EQ(numbered_path(folder / "pelora_document.pdf", 0), folder / "pelora_document.pdf");
    EXPECT_EQ(numbered_path(folder / "pelora_document.pdf", 1), folder / "pelora_document (1).pdf");
    EXPECT_EQ(numbered_path(folder / u8"ΠΑΠΑΔΟΠΟΥΛΟΣ_ΓΙΩΡΓΟΣ.pdf", 12),
              folder / u8"ΠΑΠΑΔΟΠΟΥΛΟΣ_ΓΙΩΡΓΟΣ (12).pdf");
    EXPECT_EQ(numbered_path(folder / "no_extension", 2), folder / "no_extension (2)");
}

TEST(ReadFile, GivesEveryByteWhateverSizeTheFileReports) {
    test::TemporaryDirectory folder;
    std::string binary(200000, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // buffers and a lost or doubled block would show. For example, i = 36 gives 252 % 251 = 1.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
    test::write_file(folder / "empty", "");
    test::write_file(folder / "binary", binary);
    // An empty file gives an empty string, while a missing one gives no value; callers can tell
    // them apart.
    EXPECT_EQ(read_file(folder / "empty"), std::string());
    EXPECT_EQ(read_file(folder / "binary"), binary);
    EXPECT_EQ(read_file(folder / "missing"), std::nullopt);
    // A file whose size is reported as 0 while it has content.
    const auto status = read_file("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(RenameWithoutReplacing, MovesOnlyToAFreeName) {
    test::TemporaryDirectory folder;
    test::write_file(folder / "new.pdf", "new");
    test::write_file(folder / "taken.pdf", "old");
    // fs::exists follows links and would call this name free, although the link occupies it.
    fs::create_symlink(folder / "missing", folder / "dangling.pdf");

    // A taken name is reported as false and leaves the source in place, so the same file serves
    // the next attempts.
    EXPECT_FALSE(rename_without_replacing(folder / "new.pdf", folder / "taken.pdf"));
    EXPECT_FALSE(rename_without_replacing(folder / "new.pdf", folder / "dangling.pdf"));
    EXPECT_EQ(test::read_file_bytes(folder / "taken.pdf"), "old");
    EXPECT_FALSE(fs::exists(folder / "missing"));  // nothing written through the link

    EXPECT_TRUE(rename_without_replacing(folder / "new.pdf", folder / "free.pdf"));
    EXPECT_EQ(test::read_file_bytes(folder / "free.pdf"), "new");
    EXPECT_FALSE(fs::exists(folder / "new.pdf"));
    // The source has been moved by now. A missing source throws, which keeps false for a name that
    // is taken.
    EXPECT_THROW(rename_without_replacing(folder / "new.pdf", folder / "other.pdf"), fs::filesystem_error);
}

TEST(RenameToFreeName, TakesTheLowestFreeNumberAndGivesUpWhenNoneIsLeft) {
    test::TemporaryDirectory folder;
    test::write_file(folder / "doc.pdf", "0");
    test::write_file(folder / "doc (2).pdf", "2");
    test::write_file(folder / "a.part", "a");
    test::write_file(folder / "b.part", "b");

    // "doc.pdf" is taken and 1 is the lowest free number, although 2 is in use as well.
    EXPECT_EQ(rename_to_free_name(folder / "a.part", folder / "doc.pdf", 9), folder / "doc (1).pdf");
    // The last argument is the highest number tried. The line above took 1, so 0, 1 and 2 are all
    // in use and nothing is left.
    EXPECT_EQ(rename_to_free_name(folder / "b.part", folder / "doc.pdf", 2), std::nullopt);
    EXPECT_EQ(test::read_file_bytes(folder / "b.part"), "b");  // left where it was
    EXPECT_EQ(test::read_file_bytes(folder / "doc (2).pdf"), "2");
}

}  // namespace
}  // namespace pelora
