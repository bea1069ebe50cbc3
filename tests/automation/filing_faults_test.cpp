// A certified PDF that the download folder cannot take (a full disk): the run
// says why in Greek and names where the PDF stays.
#include <gtest/gtest.h>

#include "app/errors.h"
#include "app/paths.h"
#include "automation/pelora_automation.h"
#include "error_text.h"
#include "isolated_home.h"
#include "small_disk.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

TEST(CertifiedPdfFilingFaults, AFullDownloadFolderKeepsThePdfWhereItIsAndSaysWhy) {
    test::SmallDisk disk;
    if (const std::string why = disk.mount(DOWNLOAD_DIRECTORY(), 256); !why.empty()) GTEST_SKIP() << why;
    disk.fill();
    Timeouts timeouts;
    timeouts.publish_retry = std::chrono::milliseconds(300);
    timeouts.publish_retry_interval = std::chrono::milliseconds(100);
    PeloraAutomation run(
        "/tmp/doc.pdf", "user", "secret", true, "Chrome", [](const std::string&) {}, nullptr,
        default_service_endpoints(), timeouts);
    // The session folder on another disk: the move becomes a copy, which does not fit.
    test::TemporaryDirectory elsewhere("session");
    run.session_download_directory = elsewhere / ".pelora-session-x";
    const std::string certified = "%PDF-1.7\n" + std::string(64 * 1024, 'p') + "\n%%EOF\n";
    test::write_file(run.session_download_directory / "certified.pdf", certified);

    const std::string message = test::error_text<AutomationError>(
        [&] { run._publish_session_download(run.session_download_directory / "certified.pdf"); });
    const fs::path kept = run.session_download_directory / "certified.pdf";
    EXPECT_EQ(message,
              "Το νέο ψηφιακά βεβαιωμένο PDF δεν μπόρεσε να μεταφερθεί στον φάκελο λήψεων. Δεν υπάρχει "
              "αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο «" +
                  (DOWNLOAD_DIRECTORY() / "pelora_document.pdf").string() + "». Το PDF παραμένει στο «" +
                  kept.string() +
                  "» και θα μεταφερθεί στον φάκελο λήψεων στην επόμενη εκκίνηση της εφαρμογής.");
    EXPECT_EQ(test::read_file_bytes(kept), certified);
    disk.release();
    EXPECT_FALSE(fs::exists(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"));  // nothing partial filed
    run._cleanup_session_download_directory();
    disk.unmount();
}

}  // namespace
}  // namespace pelora
