// The upload of a certified PDF to a candidate's record, in real headless
// Chromium against the portal's fixture site.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/limits.h"
#include "app/polling_wait.h"
#include "isolated_home.h"
#include "platform/webdriver/webdriver_errors.h"
#include "portal_test.h"
#include "typed_documents.h"

namespace pelora {
namespace {

namespace fs = std::filesystem;
using test::PortalTest;
using test::RefusingDriver;
using Clock = std::chrono::steady_clock;

constexpr const char* THEORY = "Βεβαίωση παρακολούθησης θεωρητικών μαθημάτων Κ.Ο.Κ.";

class PortalUpload : public PortalTest {
protected:
    test::TemporaryDirectory folder{"portal-upload"};
    fs::path pdf = folder / "βεβαίωση κωνσταντίνου.pdf";

    void SetUp() override {
        // Surname and tax number are those of candidate 1003, so a search from this PDF finds one
        // row whose tax number agrees.
        test::write_text_pdf(
            pdf, {{"ΥΠΕΥΘΥΝΗ ΔΗΛΩΣΗ", "Επώνυμο: Κωνσταντίνου", "Όνομα: Μαρία", "ΑΦΜ: 111222333"}});
    }

    // Signed in, on the record of candidate 1003.
    void on_record(const Json& settings = Json::object()) {
        scenario(settings, true);
        open("/driving-school/candidates/1003/view");
    }

    // The dialog, the attachment type for theory, and the file, through `driver`.
    void upload(WebDriver& driver) {
        // The order is fixed: the type is chosen inside the open dialog, and its label goes along
        // to the upload, which may have to choose it again.
        const WebElement dialog = portal._open_upload_dialog(run, driver);
        const std::string label = portal._select_attachment_type(run, driver, dialog, "theory");
        portal._upload_verified_pdf(run, driver, dialog, pdf, label);
    }

    // An array of one object, so a second upload breaks the equality too. The size is read at the
    // call, after any change to the file.
    nlohmann::json uploaded() {
        return nlohmann::json::array({{{"candidate", "1003"},
                                       {"type", THEORY},
                                       {"name", "βεβαίωση κωνσταντίνου.pdf"},
                                       {"size", fs::file_size(pdf)}}});
    }
};

TEST_F(PortalUpload, FileGoesIntoTheDropZoneThroughDevTools) {
    on_record();
    // Passes commands on to the shared browser and records them; with no refusal set it shows
    // which way the upload prefers.
    RefusingDriver driver(browser);
    upload(driver);

    EXPECT_EQ(driver.devtools_commands,
              (std::vector<std::string>{"DOM.getDocument", "DOM.querySelector", "DOM.setFileInputFiles"}));
    EXPECT_EQ(driver.file_paths_sent, 0);
    EXPECT_TRUE(prompts.asked().empty());  // one fitting attachment type: no question
    EXPECT_EQ(record()["uploads"], uploaded());
    EXPECT_TRUE(said("Το PDF εμφανίστηκε στη μεταφόρτωση: βεβαίωση κωνσταντίνου.pdf"));
    EXPECT_FALSE(said("Επαναβεβαίωση είδους επισυναπτόμενου…"));
}

TEST_F(PortalUpload, WithoutDevToolsThePlainThenTheExposedInputTakesTheFile) {
    // `refused_paths` is how many file paths the driver turns down. With 0 the first path is taken
    // and the input keeps its own style; with 1 the second path is taken, after the input was
    // given display "block".
    const struct {
        int refused_paths;
        int paths_sent;
        const char* display_at_change;  // the input's own display style when the file arrived
    } cases[] = {{0, 1, ""}, {1, 2, "block"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused_paths);
        on_record();
        RefusingDriver driver(browser);
        driver.refuse_devtools = true;
        driver.refuse_file_paths = c.refused_paths;
        upload(driver);

        EXPECT_EQ(driver.file_paths_sent, c.paths_sent);
        const nlohmann::json done = record();
        ASSERT_EQ(done["fileChanges"].size(), 1u);
        EXPECT_EQ(done["fileChanges"][0]["display"], c.display_at_change);
        EXPECT_EQ(done["uploads"], uploaded());
    }
}

TEST_F(PortalUpload, AttachmentTypeFollowsTheRulesAndAsksOnlyWhenItMust) {
    constexpr const char* SEVERAL =
        "Εμφανίζονται περισσότερες από μία κατάλληλες επιλογές. Επιλέξτε ποια θα χρησιμοποιηθεί:";
    constexpr const char* NONE = "Δεν αναγνωρίστηκε αυτόματα το κατάλληλο είδος. Επιλέξτε το από τη λίστα:";
    // Row 1: one option fits, whatever its case and accents; the practical-training one does not
    // count for theory. Row 2: two fit, so the user picks between these, and the values are
    // positions in the list; "Άλλο" is not offered. Row 3: none fits, so the whole list is
    // offered. Row 4: a single option is taken unasked even though it does not fit. Row 5:
    // cancelling the question is an error.
    const struct {
        std::vector<std::string> options;
        PromptResponse answer;
        const char* message;               // nullptr: no question
        std::vector<std::string> offered;  // values of the question's options
        const char* chosen;                // nullptr: the error below
    } cases[] = {
        {{"Άλλο έγγραφο", "ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ κοκ", "Βεβαίωση παρακολούθησης πρακτικών επιβατικού"},
         {},
         nullptr,
         {},
         "ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ κοκ"},
        {{"Βεβαίωση  παρακολούθησης Κ.Ο.Κ.", "βεβαίωση παρακολούθησης (μοτό)", "Άλλο"},
         std::string("1"),
         SEVERAL,
         {"0", "1"},
         "βεβαίωση παρακολούθησης (μοτό)"},
        {{"Άλλο έγγραφο", "Ιατρική βεβαίωση"}, std::string("1"), NONE, {"0", "1"}, "Ιατρική βεβαίωση"},
        {{"Άλλο έγγραφο"}, {}, nullptr, {}, "Άλλο έγγραφο"},
        {{"Άλλο έγγραφο", "Ιατρική βεβαίωση"}, std::monostate{}, NONE, {"0", "1"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front());
        on_record({{"options", c.options}});
        // `prompts` is not cleared between rows, so questions are counted from here.
        const std::size_t asked_before = prompts.asked().size();
        // An answer is queued just for rows that ask; one left over would go to a later row's
        // question.
        if (c.message) prompts.then(c.answer);
        std::string label;
        const std::string failure = failure_of([&] {
            label = portal._select_attachment_type(run, browser, portal._open_upload_dialog(run, browser),
                                                   "theory");
        });
        if (c.chosen) {
            EXPECT_EQ(failure, "no error");
            EXPECT_EQ(label, collapse_white_space(c.chosen));
            EXPECT_EQ(record()["typeChoices"], nlohmann::json::array({c.chosen}));
        } else {
            EXPECT_EQ(failure, "Δεν επιλέχθηκε είδος επισυναπτόμενου αρχείου.");
        }
        ASSERT_EQ(prompts.asked().size(), asked_before + (c.message ? 1 : 0));
        if (!c.message) continue;
        const auto& question = prompts.asked().back();
        EXPECT_EQ(question.title, "Είδος επισυναπτόμενου αρχείου");
        EXPECT_EQ(question.message, c.message);
        std::vector<std::string> values;
        for (const auto& option : question.options) values.push_back(option.value);
        EXPECT_EQ(values, c.offered);
    }
}

TEST_F(PortalUpload, RejectionNextToThePreviewEndsTheUpload) {
    on_record({{"rejectText", "Μη  αποδεκτός τύπος αρχείου"}});
    // The two spaces in the portal's text come out as one in the error.
    EXPECT_EQ(failure_of([&] { upload(browser); }), "Η υπηρεσία απέρριψε το PDF: Μη αποδεκτός τύπος αρχείου");
    EXPECT_FALSE(record().contains("uploads"));
}

TEST_F(PortalUpload, ResultMessageWithAnErrorWordFailsTheUpload) {
    // The words are found regardless of case and accents and anywhere in the message: ΣΦΆΛΜΑ and
    // σφαλμα both fail, and so does αποτυχία in mid-sentence.
    const struct {
        const char* message;
        bool fails;
    } cases[] = {
        {"Το αρχείο αποθηκεύτηκε επιτυχώς.", false},
        {"Παρουσιάστηκε ΣΦΆΛΜΑ κατά την αποθήκευση", true},
        {"σφαλμα διακομιστη", true},
        {"Η αποτυχία μεταφόρτωσης καταγράφηκε", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        on_record({{"resultText", c.message}});
        EXPECT_EQ(failure_of([&] { upload(browser); }),
                  c.fails ? "Η υπηρεσία σχολών οδηγών ανέφερε αποτυχία μεταφόρτωσης." : "no error");
        EXPECT_EQ(record()["uploads"].size(), 1u);  // the dialog closed in every case
    }
}

TEST_F(PortalUpload, AnswerThatComesLateAfterTheDialogClosedIsWaitedFor) {
    // The first row has no spinner, so nothing on the page shows that an answer is still due; the
    // upload must wait all the same. The last row shows that waiting out a spinner does not turn
    // success into failure.
    const struct {
        const char* message;
        bool busy;  // a spinner while the portal stores the file
        bool fails;
    } cases[] = {
        {"Σφάλμα κατά την αποθήκευση του αρχείου", false, true},
        {"Αποτυχία αποθήκευσης", true, true},
        {"Το αρχείο αποθηκεύτηκε επιτυχώς.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        on_record({{"resultText", c.message}, {"resultDelay", 1500}, {"busyWhileStoring", c.busy}});
        // Taken after on_record(), so the page load is not counted. resultDelay is 1500 ms, hence
        // the 1.5 s below: a shorter run would mean the outcome was settled without the message.
        const auto start = Clock::now();
        EXPECT_EQ(failure_of([&] { upload(browser); }),
                  c.fails ? "Η υπηρεσία σχολών οδηγών ανέφερε αποτυχία μεταφόρτωσης." : "no error");
        EXPECT_GE(seconds_since(start), 1.5);  // decided on the answer, not before it
    }
}

TEST_F(PortalUpload, ARecordThatReloadsRightAfterTheMessageLeavesTheAnswerAsTheMessageSaid) {
    // The portal shows its message as the dialog closes and fetches the record again
    // 0.2 s later, with a spinner in its place; the limit for the answer is 4 s here.
    const struct {
        const char* what;
        Json settings;
        const char* failure;
    } cases[] = {
        {"the message stays through the reload", {{"resultText", "Το αρχείο προστέθηκε."}}, "no error"},
        {"the message goes before the spinner",
         {{"resultText", "Το αρχείο προστέθηκε."}, {"snackFor", 150}, {"reloadTime", 1500}},
         "no error"},
        {"the reload outlasts the limit",
         {{"resultText", "Το αρχείο προστέθηκε."}, {"reloadTime", 6000}},
         "no error"},
        {"an error, then the reload",
         {{"resultText", "Σφάλμα κατά την αποθήκευση"}, {"snackFor", 150}, {"reloadTime", 1500}},
         "Η υπηρεσία σχολών οδηγών ανέφερε αποτυχία μεταφόρτωσης."},
        {"no message, busy past the limit",
         {{"resultText", ""}, {"resultDelay", 6000}, {"busyWhileStoring", true}},
         "Η μεταφόρτωση δεν ολοκληρώθηκε μέσα στον αναμενόμενο χρόνο."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        on_record(c.settings);
        EXPECT_EQ(failure_of([&] { upload(browser); }), c.failure);
        // Holds for the failing rows as well: the file has reached the portal, and the failure
        // speaks of its answer.
        EXPECT_EQ(record()["uploads"], uploaded());  // the dialog closed in every case
    }
}

TEST_F(PortalUpload, AddButtonThatStaysDisabledLeadsToChoosingTheTypeAgain) {
    on_record({{"dropsType", true}});
    const auto start = Clock::now();
    upload(browser);
    EXPECT_GE(seconds_since(start), 1.0);  // the add button's whole first limit
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Επαναβεβαίωση είδους επισυναπτόμενου…"), 1);
    EXPECT_EQ(record()["typeChoices"], nlohmann::json::array({THEORY, THEORY}));
    EXPECT_EQ(record()["uploads"], uploaded());
}

TEST_F(PortalUpload, SizeLimitIsCheckedBeforeAnythingElse) {
    on_record();
    const std::string record_address = browser.current_url();
    // Appends spaces after the PDF's own content. `size` must not be below the current size: the
    // subtraction is unsigned and would wrap to a huge padding.
    const auto pad_to = [&](std::uintmax_t size) {
        std::ofstream out(pdf, std::ios::binary | std::ios::app);
        const auto missing = size - fs::file_size(pdf);
        out << std::string(static_cast<std::size_t>(missing), ' ');
    };

    pad_to(DRIVING_SCHOOL_MAX_PDF_BYTES);  // exactly 3 MiB: read and asked about
    prompts.then(std::monostate{});        // the user cancels the surname confirmation
    // The limit is inclusive: DRIVING_SCHOOL_MAX_PDF_BYTES passes, one byte more is refused. A
    // cancelled surname gives false, not an error.
    EXPECT_FALSE(portal._upload_to_candidate(run, browser, pdf, "theory"));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].title, "Επιβεβαίωση επωνύμου");
    EXPECT_EQ(lines.front(), "Ανάγνωση στοιχείων μαθητή από το PDF…");

    // Emptied so that the check below proves the refusal came before the first status line, that
    // of reading the PDF.
    lines.clear();
    pad_to(DRIVING_SCHOOL_MAX_PDF_BYTES + 1);
    EXPECT_EQ(failure_of([&] { portal._upload_to_candidate(run, browser, pdf, "theory"); }),
              "Το ψηφιακά βεβαιωμένο PDF είναι μεγαλύτερο από το όριο των 3 MB της υπηρεσίας σχολών οδηγών.");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(browser.current_url(), record_address);
}

TEST_F(PortalUpload, CertifiedPdfReachesTheCandidateFromSignInToTheResult) {
    // signed_in stays false, so the run has to go through the sign-in first.
    scenario({{"signIn", "taxisnet"}});
    prompts.then(std::string("Κωνσταντινου"));  // the surname as read from the PDF, confirmed
    EXPECT_TRUE(portal._upload_to_candidate(run, browser, pdf, "theory"));

    // The surname is the one question: the search finds a single row, and its tax number 111222333
    // is the one in the PDF, so no yes/no question follows.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].initial, "Κωνσταντινου");
    EXPECT_EQ(
        prompts.asked()[0].message,
        "Επιβεβαιώστε ή διορθώστε το επώνυμο (από το κείμενο του PDF). Αν η δήλωση είναι χειρόγραφη και δεν "
        "αναγνωρίστηκε, πληκτρολογήστε το επώνυμο χειροκίνητα:");
    EXPECT_EQ(record()["uploads"], uploaded());
    EXPECT_EQ(lines.front(), "Ανάγνωση στοιχείων μαθητή από το PDF…");
    EXPECT_EQ(lines.back(), "Η μεταφόρτωση στον μαθητή ολοκληρώθηκε.");
    for (const char* step :
         {"Άνοιγμα της υπηρεσίας σχολών οδηγών…", "Άνοιγμα «Διαχείριση Υποψήφιων Οδηγών»…",
          "Αναζήτηση μαθητή στη σχολή οδηγών…", "Άνοιγμα μεταφόρτωσης αρχείου στον μαθητή…",
          "Εισαγωγή του ψηφιακά βεβαιωμένου PDF…"}) {
        EXPECT_TRUE(said(step)) << step;
    }
}

}  // namespace
}  // namespace pelora

namespace pelora {
namespace {

TEST_F(PortalUpload, ABrowserClosedByHandAtTheUploadDialogEndsTheUploadWithinFiveSeconds) {
    // A browser of its own: this one is closed.
    test::TemporaryDirectory downloads("portal-closed");
    const std::shared_ptr<WebDriver> own = test::start_test_browser(downloads.path());
    test::set_portal_scenario(*own, server(), {{"dropsType", true}}, true);  // the add button stays disabled
    own->get(server().url("/driving-school/candidates/1003/view"));
    // Set by the status callback on the worker thread and polled on this one, hence atomic.
    std::atomic<bool> in_dialog{false};
    Timeouts limits = test::portal_test_timeouts();
    // Far beyond the 5 s allowed, so an upload that ends in time did so because the browser was
    // gone and not because this wait ran out.
    limits.portal_add_button = seconds(120);
    // A run of its own, since `run` has the short limits and appends to `lines`, which the worker
    // would then write. There are no prompts: one attachment type fits, so nothing is asked.
    PeloraAutomation waiting(
        "/tmp/doc.pdf", "taxis-user", "taxis-secret", true, "Chrome",
        [&](const std::string& line) {
            if (line.starts_with("Το PDF εμφανίστηκε στη μεταφόρτωση")) in_dialog = true;
        },
        nullptr, server().endpoints(), limits);
    std::exception_ptr failure;
    Clock::time_point ended;
    // An exception that left the thread function would end the process, so it is kept in
    // `failure`. `failure` and `ended` are plain variables and may be read only after join().
    std::thread worker([&] {
        try {
            const WebElement dialog = portal._open_upload_dialog(waiting, *own);
            const std::string label = portal._select_attachment_type(waiting, *own, dialog, "theory");
            portal._upload_verified_pdf(waiting, *own, dialog, pdf, label);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = Clock::now();
    });
    // A timeout is turned into false instead of leaving the test here: destroying `worker` before
    // join() would end the process. `ready` is therefore asserted after the join.
    const bool ready = [&] {
        try {
            return poll_until([&] { return in_dialog.load(); }, seconds(60), seconds(0.05));
        } catch (const WaitTimeoutError&) {
            return false;
        }
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the wait for the add button is under way
    const auto closed = Clock::now();
    test::close_browser_by_hand(own);
    worker.join();
    ASSERT_TRUE(ready);
    const double took = std::chrono::duration<double>(ended - closed).count();
    std::printf("browser closed at the portal's upload dialog: the upload ended %.2f s later\n", took);
    EXPECT_LT(took, 5.0);
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), SessionLostError);
    own->quit();
}

}  // namespace
}  // namespace pelora
