// Finding the agency copy among the files of the two watched folders, and the
// file the user picks when none is found.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/errors.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "automation/pdf_download_wait.h"
#include "eparavolo/eparavolo_workflow.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

// Replaces the whole content and creates missing parent folders. The temporary stream is closed at
// the end of its statement, so the file is complete on disk when write returns.
void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Drives the workflow's file search directly, without run(), so no browser is started and the
// tests play the download by writing files themselves.
class FeeDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Deletes both watched folders with all they hold, so every test starts from an empty
        // state. The program therefore has to run with a home directory of its own, not a
        // person's.
        for (const fs::path& folder : {user_downloads_directory(), EPARAVOLO_DOWNLOAD_DIRECTORY()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        Timeouts limits;
        // Two seconds bound the searches that are meant to find nothing; a check every 0.1 s keeps
        // the successful ones short.
        limits.eparavolo_download = seconds(2);
        limits.eparavolo_download_poll = seconds(0.1);
        workflow.timeouts = limits;
    }

    std::vector<std::shared_ptr<UiPrompt>> questions;
    // The answer to every question. A test sets it before the call, since the callback reads it at
    // the moment it is asked.
    std::string picked;
    // Declared after the two members its callback uses, so they are built before it and destroyed
    // after it.
    EParavoloWorkflow workflow{{}, "", "Chrome", nullptr, [this](const std::shared_ptr<UiPrompt>& question) {
                                   questions.push_back(question);
                                   return PromptResponse(picked);
                               }};
};

TEST_F(FeeDownload, NewPdfInTheFeeFolderWinsAndOlderOrForeignFilesAreIgnored) {
    const fs::path old_in_folder = EPARAVOLO_DOWNLOAD_DIRECTORY() / "old.pdf";
    const fs::path old_in_downloads = user_downloads_directory() / "statement.pdf";
    write(old_in_folder, "%PDF-1.4 old");
    write(old_in_downloads, "%PDF-1.4 statement");
    // Taken after both old files are written, so they count as known: two entries, one from each
    // folder.
    const DownloadSnapshot baseline = workflow._download_snapshot();
    EXPECT_EQ(baseline.size(), 2u);

    // Both have the right extension and are new, but one holds an HTML error page and the other
    // nothing beyond the four bytes "%PDF". Neither may be returned.
    write(EPARAVOLO_DOWNLOAD_DIRECTORY() / "broken.pdf", "<html>error</html>");
    write(EPARAVOLO_DOWNLOAD_DIRECTORY() / "tiny.pdf", "%PDF");
    // A valid new PDF too, so the check below is about which folder is preferred, not about which
    // file is readable.
    write(user_downloads_directory() / "fee.pdf", "%PDF-1.4 fee in Downloads");
    write(EPARAVOLO_DOWNLOAD_DIRECTORY() / "fee.pdf", "%PDF-1.4 fee");
    EXPECT_EQ(workflow._wait_for_pdf_download(baseline), EPARAVOLO_DOWNLOAD_DIRECTORY() / "fee.pdf");

    // Nothing new: the wait runs out.
    EXPECT_THROW(workflow._wait_for_pdf_download(workflow._download_snapshot()), WaitTimeoutError);

    // A file that was there before counts once it has changed.
    const DownloadSnapshot before_change = workflow._download_snapshot();
    // The file grows from 18 to 36 bytes, so it differs from the snapshot in more than its time
    // stamp.
    write(old_in_downloads, "%PDF-1.4 statement, downloaded again");
    EXPECT_EQ(workflow._wait_for_pdf_download(before_change), old_in_downloads);
}

TEST_F(FeeDownload, GrowingFileIsTakenOnlyOnceItsSizeHoldsForThreeChecks) {
    const fs::path growing = user_downloads_directory() / "slow.pdf";
    // The product's check interval: the writer would have to stall for a whole second to fool it.
    workflow.timeouts.eparavolo_download_poll = seconds(0.5);
    // Leaves ample room for about 0.9 s of writing followed by the checks on a steady size.
    workflow.timeouts.eparavolo_download = seconds(10);
    const DownloadSnapshot baseline = workflow._download_snapshot();
    // The PDF header is there from the start, so name and first bytes already look right and only
    // the changing size shows that the file is unfinished.
    write(growing, "%PDF-1.4 ");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Six additions 150 ms apart keep the file growing for about 0.9 s.
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::ofstream(growing, std::ios::binary | std::ios::app) << "more bytes ";
        }
        done = true;
    });
    const fs::path found = workflow._wait_for_pdf_download(baseline);
    // Read before the join; afterwards the flag would be true however early the file had been
    // taken.
    const bool finished_first = done.load();
    writer.join();
    EXPECT_EQ(found, growing);
    EXPECT_TRUE(finished_first);
    // The header is 9 bytes and each addition 11, so the complete file has 9 + 66 = 75 bytes.
    EXPECT_EQ(fs::file_size(found), 9u + 6u * 11u);
}

TEST_F(FeeDownload, PassedOverPdfShortensTheWaitOnlyWhileNothingElseIsArriving) {
    const fs::path stray = user_downloads_directory() / "statement.pdf";
    const fs::path fee = EPARAVOLO_DOWNLOAD_DIRECTORY() / "fee.pdf";
    // Decides which finished PDF is the wanted one; the statement is readable but refused.
    const auto is_fee = [&](const fs::path& pdf) { return pdf == fee; };
    const Duration poll = seconds(0.05);
    const Duration grace = seconds(0.3);

    // Only the passed-over PDF: the wait ends after the grace, long before its limit.
    const DownloadSnapshot baseline = workflow._download_snapshot();
    write(stray, "%PDF-1.4 statement");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(wait_for_stable_pdf({EPARAVOLO_DOWNLOAD_DIRECTORY(), user_downloads_directory()}, baseline,
                                     seconds(30), poll, {}, is_fee, grace),
                 WaitTimeoutError);
    // The limit is 30 s and the grace 0.3 s, so ending in under 10 s shows that the grace ended
    // the wait, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // The fee's copy still growing when the grace is over is waited for and taken.
    write(fee, "%PDF-1.4 ");
    // Eight additions 100 ms apart last about 0.8 s, well past the 0.3 s grace.
    std::thread writer([&] {
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(fee, std::ios::binary | std::ios::app) << "more bytes ";
        }
    });
    fs::path found;
    // A timeout is swallowed so that the writer is still joined; destroying a joinable thread
    // would end the program. The path then stays empty and the comparison below fails.
    try {
        // The baseline is still the one from before the statement was written, so that file is new
        // here as well and has to be passed over again.
        found = wait_for_stable_pdf({EPARAVOLO_DOWNLOAD_DIRECTORY(), user_downloads_directory()}, baseline,
                                    seconds(30), poll, {}, is_fee, grace);
    } catch (const WaitTimeoutError&) {
    }
    writer.join();
    EXPECT_EQ(found, fee);
}

TEST_F(FeeDownload, PickedFileMustBeAReadablePdf) {
    // Lies outside both watched folders and has Greek letters in its path: the pick is not tied to
    // where the search looks, and the text must survive the way back to a path.
    const fs::path pdf = home_directory() / "Έγγραφα" / "παράβολο.pdf";
    write(pdf, "%PDF-1.7 picked");
    const fs::path text = user_downloads_directory() / "notes.pdf";
    write(text, "just text");
    struct Case {
        std::string picked;
        std::string failure;  // empty: accepted
    };
    // After the accepted file come an empty pick, a file with a PDF name but other content, a path
    // that does not exist, and a folder. The last three share one message.
    const Case cases[] = {
        {pdf.string(), ""},
        {"", "Δεν επιλέχθηκε το PDF του e-Παραβόλου."},
        {text.string(), "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
        {(user_downloads_directory() / "missing.pdf").string(), "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
        {user_downloads_directory().string(), "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF."},
    };
    for (const Case& c : cases) {
        picked = c.picked;
        try {
            EXPECT_EQ(workflow._ask_for_downloaded_pdf(), pdf) << c.picked;
            // Reached only when nothing was thrown, so a case that expects a message fails here if
            // its pick is accepted.
            EXPECT_EQ(c.failure, "") << c.picked;
        } catch (const AutomationError& error) {
            EXPECT_EQ(error.what(), c.failure) << c.picked;
        }
    }
    // Stops the test before questions[0] is read from an empty list.
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0]->kind, "file");
    EXPECT_EQ(questions[0]->title, "Εντοπισμός PDF e-Παραβόλου");
    EXPECT_EQ(
        questions[0]->message,
        "Η λήψη ολοκληρώθηκε, αλλά το PDF δεν εντοπίστηκε αυτόματα. Επιλέξτε το αρχείο που αποθηκεύτηκε.");
}

}  // namespace
}  // namespace pelora
