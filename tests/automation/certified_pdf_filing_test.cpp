// Telling a complete PDF and a fee's PDF by their bytes and text, and the filing
// at start-up of certified PDFs that earlier runs left in their session folders.
#include "automation/certified_pdf_filing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/paths.h"
#include "automation/pdf_text.h"
#include "isolated_home.h"
#include "refusing_folder.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

TEST(CertifiedPdfFiling, CompletePdfNeedsTheSignatureAndTheEndMarkerNearTheEnd) {
    const test::TemporaryDirectory folder("complete-pdf");
    const struct {
        std::string bytes;
        bool complete;
    } cases[] = {
        {"%PDF-1.7\nbody\n%%EOF\n", true},
        {"%PDF-1.7\nbody\n%%EOF", true},
        {"%PDF-1.7\nbody\n%%EOF\n" + std::string(200, '\0'), true},  // padding after the marker
        {"%PDF-1.7\nbody, still arriving", false},
        {"%PDF-1.7\n%%EOF\n" + std::string(2000, 'x'), false},  // an earlier revision's marker only
        {"<html>%%EOF", false},
    };
    for (const auto& c : cases) {
        test::write_file(folder / "file.pdf", c.bytes);
        EXPECT_EQ(is_complete_pdf(folder / "file.pdf"), c.complete) << c.bytes.substr(0, 30);
    }
}

TEST(CertifiedPdfFiling, FeeCodeCountsOnlyAsANumberOfItsOwn) {
    const struct {
        const char* text;
        const char* code;
        bool holds;
    } cases[] = {
        {"Κωδικός τύπου: 0123", "0123", true},
        {"Κωδικός τύπου: 123\n", "0123", true},  // printed without the leading zero
        {"Ποσό 10123,45", "0123", false},
        {"Αριθμός 01234", "0123", false},
        {"5501 / 0123", "0123", true},
        {"", "0123", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_holds_number(c.text, c.code), c.holds) << c.text;
}

TEST(CertifiedPdfFiling, StartFilesCompletePdfsLeftInSessionFoldersAndRemovesTheEmptiedFolders) {
    const fs::path downloads = DOWNLOAD_DIRECTORY();
    fs::remove_all(downloads);
    const std::string pdf = "%PDF-1.4\ncertified\n%%EOF\n";
    test::write_file(downloads / "pelora_document.pdf", "%PDF-1.4 filed earlier\n%%EOF\n");
    test::write_file(downloads / ".pelora-session-a1b2c3" / "certified.pdf", pdf);
    test::write_file(downloads / ".pelora-session-a1b2c3" / "owner.lock", "");
    test::write_file(downloads / "pelora-session-d4e5f6" / "Βεβαίωση.pdf",
                     "%PDF-1.4\nanother\n%%EOF\n");  // shown after a failed filing
    // The source of a copy that could not be removed then: already filed.
    test::write_file(downloads / ".pelora-session-j1k2l3" / "certified.pdf",
                     "%PDF-1.4 filed earlier\n%%EOF\n");
    test::write_file(downloads / ".pelora-session-g7h8i9" / "Unconfirmed 1.crdownload", "%PDF-1.4 half");
    test::write_file(downloads / "other" / "keep.pdf", pdf);  // not a session folder

    std::vector<std::string> lines = file_certified_pdfs_left_behind(downloads);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον φάκελο λήψεων ως "
                         "pelora_document (1).pdf.",
                         "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον φάκελο λήψεων ως "
                         "pelora_document (2).pdf.",
                         "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση υπάρχει ήδη στον φάκελο λήψεων ως "
                         "pelora_document.pdf· το δεύτερο αντίγραφο αφαιρέθηκε.",
                     }));
    // Which folder is met first is the file system's order.
    std::vector<std::string> filed = {test::read_file_bytes(downloads / "pelora_document (1).pdf"),
                                      test::read_file_bytes(downloads / "pelora_document (2).pdf")};
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, (std::vector<std::string>{"%PDF-1.4\nanother\n%%EOF\n", pdf}));
    EXPECT_FALSE(fs::exists(downloads / "pelora_document (3).pdf"));
    EXPECT_EQ(test::read_file_bytes(downloads / "pelora_document.pdf"), "%PDF-1.4 filed earlier\n%%EOF\n");
    for (const char* gone : {".pelora-session-a1b2c3", "pelora-session-d4e5f6", ".pelora-session-g7h8i9",
                             ".pelora-session-j1k2l3"})
        EXPECT_FALSE(fs::exists(downloads / gone)) << gone;
    EXPECT_TRUE(fs::exists(downloads / "other" / "keep.pdf"));
    EXPECT_TRUE(file_certified_pdfs_left_behind(downloads).empty());
}

TEST(CertifiedPdfFiling, AMoveTheSessionFolderRefusesIsCopiedAndTheLeftSourceIsNeverFiledTwice) {
    const fs::path downloads = DOWNLOAD_DIRECTORY();
    fs::remove_all(downloads);
    const fs::path session = downloads / ".pelora-session-m1n2o3";
    const std::string pdf = "%PDF-1.4\ncertified\n%%EOF\n";
    test::write_file(session / "certified.pdf", pdf);
    test::RefusingFolder held(session);  // as a file held open on Windows: neither moved nor removed
    if (!held.set(true)) GTEST_SKIP() << "this file system cannot make a folder refuse removals";

    const auto filed = file_as_certified_pdf(session / "certified.pdf", downloads, true);
    ASSERT_TRUE(filed);
    EXPECT_TRUE(filed->copied);
    EXPECT_EQ(filed->path, downloads / "pelora_document.pdf");
    EXPECT_EQ(test::read_file_bytes(filed->path), pdf);
    EXPECT_TRUE(fs::exists(session / "certified.pdf"));

    // Still held at the next start: nothing is filed again and the folder stays.
    EXPECT_TRUE(file_certified_pdfs_left_behind(downloads).empty());
    EXPECT_TRUE(fs::exists(session / "certified.pdf"));
    // Let go: the second copy is removed with its folder.
    held.set(false);
    EXPECT_EQ(
        file_certified_pdfs_left_behind(downloads),
        std::vector<std::string>{"Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση υπάρχει ήδη στον φάκελο "
                                 "λήψεων ως pelora_document.pdf· το δεύτερο αντίγραφο αφαιρέθηκε."});
    EXPECT_FALSE(fs::exists(session));
    EXPECT_FALSE(fs::exists(downloads / "pelora_document (1).pdf"));
}

}  // namespace
}  // namespace pelora
