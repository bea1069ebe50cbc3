// Telling a complete PDF and a fee's PDF by their bytes and text, and the filing
// at start-up of certified PDFs that earlier runs left in their session folders.
#include "automation/certified_pdf_filing.h"

#include <gtest/gtest.h>

#include "app/paths.h"
#include "automation/pdf_text.h"
#include "isolated_home.h"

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
                     pdf);  // shown after a failed filing
    test::write_file(downloads / ".pelora-session-g7h8i9" / "Unconfirmed 1.crdownload", "%PDF-1.4 half");
    test::write_file(downloads / "other" / "keep.pdf", pdf);  // not a session folder

    std::vector<std::string> lines = file_certified_pdfs_left_behind(downloads);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον φάκελο λήψεων ως "
                         "pelora_document (1).pdf.",
                         "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον φάκελο λήψεων ως "
                         "pelora_document (2).pdf.",
                     }));
    EXPECT_EQ(test::read_file_bytes(downloads / "pelora_document (1).pdf"), pdf);
    EXPECT_EQ(test::read_file_bytes(downloads / "pelora_document (2).pdf"), pdf);
    EXPECT_EQ(test::read_file_bytes(downloads / "pelora_document.pdf"), "%PDF-1.4 filed earlier\n%%EOF\n");
    for (const char* gone : {".pelora-session-a1b2c3", "pelora-session-d4e5f6", ".pelora-session-g7h8i9"})
        EXPECT_FALSE(fs::exists(downloads / gone)) << gone;
    EXPECT_TRUE(fs::exists(downloads / "other" / "keep.pdf"));
    EXPECT_TRUE(file_certified_pdfs_left_behind(downloads).empty());
}

}  // namespace
}  // namespace pelora
