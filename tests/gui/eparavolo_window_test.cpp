// The e-Paravolo side of the window with a scripted fee run: the checks and
// questions before a run, the button states during it, status lines, the end,
// failures and cancellations, the completion dialog and the window's close.
#include <QLabel>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/errors.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "gui/eparavolo_completion_dialog.h"
#include "gui/eparavolo_controls.h"
#include "gui/profile_panel.h"
#include "isolated_home.h"
#include "platform/webdriver/webdriver_errors.h"
#include "profiles/large_profile_database.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// Declared ahead because FeeScript takes a reference to the job while the job itself stores a
// FeeScript.
class ScriptedFeeJob;
using FeeScript = std::function<EParavoloResult(const EParavoloRequest&, ScriptedFeeJob&)>;

// Stands in for a real fee run. The script runs away from the test's thread, so a test can hold it
// at a chosen point and look at the window meanwhile. What both sides read and write during a run,
// such as the stop flag and the counter of ended browsers, is therefore atomic.
class ScriptedFeeJob : public EParavoloJob {
public:
    // The counter is kept by reference, so it has to outlive the job. FeeWindow owns it and
    // declares it before the window, which means the window and its jobs are destroyed first.
    ScriptedFeeJob(EParavoloRequest request, FeeScript script, std::atomic<int>& ended)
        : request_(std::move(request)), script_(std::move(script)), ended_(ended) {}
    // The script receives the job itself, so that it can set the session as a run does once its
    // browser is open, and can see a stop request. Whatever the script throws leaves run()
    // unchanged, which is how the failure tests choose their error.
    EParavoloResult run() override { return script_(request_, *this); }
    // For a script that ends with an exception this is the one route by which its browser can
    // reach the window, since no EParavoloResult comes back. The failure and stop tests depend on
    // it when they compare the window's driver with their own browser.
    BrowserSessionPtr browser_session() const override { return session; }
    // Counts the calls and closes nothing, so a test can tell that the window asked for the
    // browser to be ended, and how often.
    void end_browser_now() override { ++ended_; }
    // Sets a flag and returns at once. The run ends when the script notices the flag and throws,
    // so a script that never looks at it cannot be stopped this way.
    void request_stop() override { stop_requested = true; }
    BrowserSessionPtr session;
    std::atomic<bool> stop_requested{false};

private:
    EParavoloRequest request_;
    FeeScript script_;
    std::atomic<int>& ended_;
};

// The stray blanks are deliberate: the tests expect trimmed values both in the confirmation and in
// the request. For example " 123456789" must arrive as "123456789", and the last and first names
// must be joined by exactly one blank.
const EParavoloProfile PERSON{" Γ. Παπαδόπουλος ", " 123456789", "Παπαδόπουλος ", " Γιώργος", "Νικόλαος"};

// Builds a window whose dialogs, file opening and fee job are all scripted. The callbacks capture
// this, so the object must stay where it was built; the atomic member already rules out copying
// and moving. The window is the last member because it is destroyed first, while everything its
// callbacks use still exists.
struct FeeWindow {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::vector<std::string> sequence;  // dialogs shown and files opened, in order
    std::vector<EParavoloRequest> requests;
    std::atomic<int> browsers_ended{0};
    // Looked up when a run is started, not when the window is built, so a test may change or reset
    // it at any time before _start_eparavolo().
    std::optional<EParavoloProfile> person = PERSON;
    // A test that reaches a run without setting a script gets an ordinary failed run, not a call
    // to an empty std::function.
    FeeScript script = [](const EParavoloRequest&, ScriptedFeeJob&) -> EParavoloResult {
        throw std::runtime_error("no script");
    };
    std::unique_ptr<PeloraHelperApp> window;

    explicit FeeWindow(bool scripted_person = true) {
        WindowServices services;
        services.dialogs = dialogs;
        // Goes into the same list as the dialogs, so that a test can check whether a file was
        // opened before or after a message was shown.
        services.open_path = [this](const fs::path& path) { sequence.push_back("open " + path.string()); };
        // Called once the checks and the confirmation have passed, so an empty requests list
        // proves that no run began. The script is copied into the job here; a test has to set it
        // before starting, and a later change would not affect a job already made.
        services.eparavolo_job_factory = [this](EParavoloRequest request) -> std::unique_ptr<EParavoloJob> {
            // Copied before the request is moved into the job on the next line; afterwards its
            // contents could no longer be relied on.
            requests.push_back(request);
            return std::make_unique<ScriptedFeeJob>(std::move(request), script, browsers_ended);
        };
        dialogs->on_shown = [this](const ShownDialog& shown) {
            sequence.push_back(shown.kind.toStdString());
        };
        window = std::make_unique<PeloraHelperApp>(std::move(services));
        // With false the window keeps its own lookup, and the person then comes from the profile
        // selected in the profile panel.
        if (scripted_person) controls()->set_person_lookup([this] { return person; });
    }

    EParavoloControls* controls() const { return window->eparavolo_controls(); }
    QPushButton* button() const { return controls()->eparavolo_button(); }
    QPushButton* start_button() const {
        return window->findChild<QPushButton*>(QStringLiteral("start_button"));
    }
    // Answers the code question and the confirmation.
    void answer(const QString& code, bool confirm = true) {
        // Answers are taken in the order in which the dialogs appear, so the code must be queued
        // before the yes or no. Swapped, the text question would receive a bool.
        dialogs->answers.push_back(ScriptedDialogs::typed(code));
        dialogs->answers.push_back(confirm);
    }
};

}  // namespace

class EParavoloWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Goes through both cases in which one condition is missing before the case in which both
    // hold, so a button that looked at a single argument would fail one of the first two checks.
    void buttonNeedsTheSwitchAndAProfile() {
        FeeWindow w;
        EParavoloControls& controls = *w.controls();
        controls._update_eparavolo_button(false, true);
        QVERIFY(!w.button()->isEnabled());
        controls._update_eparavolo_button(true, false);
        QVERIFY(!w.button()->isEnabled());
        controls._update_eparavolo_button(true, true);
        QVERIFY(w.button()->isEnabled());
    }

    void personComesFromTheSelectedProfile() {
        CredentialProfile stored;
        stored.profile_id = new_profile_id();
        stored.label = "Γραφείο";
        stored.username = "user";
        stored.password = "secret";
        stored.owner.tax_id = "123456789";
        stored.owner.last_name = "Παπαδοπούλου";
        stored.owner.first_name = "Μαρία";
        stored.owner.father_name = "Κώστας";
        // Stored before the window is built, so that the panel can find the profile when it is
        // asked to select it by its id below.
        EncryptedProfileDatabase(PROFILE_DATABASE_PATH()).upsert(stored);
        FeeWindow w(false);
        w.window->profile_panel()->_refresh_profile_controls(stored.profile_id);
        // An empty code is a valid answer and leads on to the confirmation. Answering "no" there
        // ends the test without a job, since the text of the question is all that is needed.
        w.answer(QString(), false);
        w.controls()->_start_eparavolo();
        const ShownDialog* confirm = w.dialogs->last(QStringLiteral("yes_no"));
        QVERIFY(confirm != nullptr);
        // Compares the beginning only. The line on how the fee is chosen and the closing question
        // have a test of their own.
        QVERIFY(confirm->text.startsWith(
            QStringLiteral("Προφίλ: Γραφείο\nΟνοματεπώνυμο: Παπαδοπούλου Μαρία\nΑΦΜ: 123456789\n")));
    }

    void checksBeforeTheRun_data() {
        QTest::addColumn<bool>("has_profile");
        QTest::addColumn<QString>("tax_id");
        QTest::addColumn<QString>("father_name");
        QTest::addColumn<QString>("code");  // "<cancel>": the code question is cancelled
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The tax number and father's name are valid here, so the missing profile is the one
        // possible cause of the error.
        QTest::newRow("no profile") << false << "123456789"
                                    << "Νίκος"
                                    << ""
                                    << "Δεν επιλέχθηκε προφίλ"
                                    << "Επιλέξτε πρώτα το προφίλ για το οποίο θα εκδοθεί το παράβολο.";
        // Two faults at once, to show that they are gathered into one message: ten digits where
        // nine are needed, and a father's name that is blank once trimmed. The last and first
        // names still come from PERSON, so they must not be listed.
        QTest::newRow("missing details")
            << true << "1234567890"
            << "  "
            << ""
            << "Λείπουν στοιχεία προφίλ"
            << "Για την έκδοση e-Παραβόλου συμπληρώστε στο προφίλ:\n\n- Πατρώνυμο\n- Έγκυρο ΑΦΜ 9 ψηφίων";
        // One digit more than the four allowed, the nearest length that has to be refused.
        QTest::newRow("five digits") << true << "123456789"
                                     << "Νίκος"
                                     << "12345"
                                     << "Μη έγκυρος κωδικός"
                                     << "Ο κωδικός τύπου πρέπει να περιέχει έως 4 ψηφία.";
        // An empty title tells the test that no error may appear: cancelling is the person's own
        // choice and ends the attempt silently.
        QTest::newRow("code cancelled") << true << "123456789"
                                        << "Νίκος"
                                        << "<cancel>"
                                        << ""
                                        << "";
    }
    void checksBeforeTheRun() {
        QFETCH(bool, has_profile);
        QFETCH(QString, tax_id);
        QFETCH(QString, father_name);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, text);
        FeeWindow w;
        w.person->tax_id = tax_id.toStdString();
        w.person->father_name = father_name.toStdString();
        if (!has_profile) w.person.reset();
        w.dialogs->answers.push_back(code == "<cancel>" ? ScriptedDialogs::cancelled_text()
                                                        : ScriptedDialogs::typed(code));
        w.controls()->_start_eparavolo();
        // These two checks hold for all rows: a refused start neither creates a job nor gets as
        // far as the confirmation.
        QVERIFY(w.requests.empty());
        QVERIFY(w.dialogs->last(QStringLiteral("yes_no")) == nullptr);
        const ShownDialog* error = w.dialogs->last(QStringLiteral("error"));
        if (title.isEmpty()) {
            QVERIFY(error == nullptr);
            QCOMPARE(w.dialogs->shown.size(), std::size_t(1));  // only the code question
        } else {
            QVERIFY(error != nullptr);
            QCOMPARE(error->title, title);
            QCOMPARE(error->text, text);
        }
        QVERIFY(!w.controls()->running());
        // A refused start leaves no trace in the log either, because the log lines belong to runs
        // that began.
        QCOMPARE(w.window->log_text(), QString());
    }

    void confirmationNamesHowTheFeeIsChosen_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("last_line");
        // Blanks alone count as no code, and the fee is then picked from the lists.
        QTest::newRow("lists") << "  "
                               << "Επιλογή παραβόλου: με τις δυναμικές λίστες";
        // The surrounding blanks go but the leading zero stays: " 0123 " becomes "0123", not 123.
        // The code is text and must not pass through a number.
        QTest::newRow("code") << " 0123 "
                              << "Επιλογή παραβόλου: με κωδικό τύπου 0123";
    }
    void confirmationNamesHowTheFeeIsChosen() {
        QFETCH(QString, code);
        QFETCH(QString, last_line);
        FeeWindow w;
        w.answer(code, false);
        w.controls()->_start_eparavolo();
        const ShownDialog* text_question = w.dialogs->last(QStringLiteral("text"));
        QVERIFY(text_question != nullptr);
        QCOMPARE(text_question->title, QStringLiteral("Κωδικός τύπου e-Παραβόλου"));
        const ShownDialog* confirm = w.dialogs->last(QStringLiteral("yes_no"));
        QVERIFY(confirm != nullptr);
        QCOMPARE(confirm->title, QStringLiteral("Επιβεβαίωση στοιχείων"));
        QCOMPARE(confirm->text,
                 QStringLiteral("Προφίλ: Γ. Παπαδόπουλος\nΟνοματεπώνυμο: Παπαδόπουλος Γιώργος\n"
                                "ΑΦΜ: 123456789\n") +
                     last_line +
                     QStringLiteral("\n\nΝα ανοίξει η επίσημη υπηρεσία e-Παραβόλου και να "
                                    "συμπληρωθούν αυτά τα στοιχεία;"));
        QVERIFY(w.requests.empty());  // "no" starts nothing
    }

    void runKeepsBothButtonsOffAndEndsWithTheAgencyCopyOpened() {
        FeeWindow w;
        // Two separate browsers, so that the test can tell the one left from earlier work, which
        // has to be closed, from the one the fee run opens, which has to be kept.
        auto old_browser = std::make_shared<FakeBrowserSession>();
        auto fee_browser = std::make_shared<FakeBrowserSession>();
        w.window->keep_driver(old_browser);
        // Holds the script inside the run until the test has looked at the buttons. Without it the
        // run could be over before the first check.
        std::atomic<bool> release{false};
        // Starts at -1 so that "the script has not got here yet" differs from "the old browser was
        // not closed", which would read 0.
        std::atomic<int> old_quits_at_start{-1};
        const fs::path pdf = EPARAVOLO_DOWNLOAD_DIRECTORY() / "e-paravolo.pdf";
        w.script = [&](const EParavoloRequest& request, ScriptedFeeJob& job) {
            // Read as the script's first step. A count of 1 here proves that the old browser was
            // closed before the run began, not merely at some time during it.
            old_quits_at_start = old_browser->quits.load();
            job.session = fee_browser;
            request.status("Αναζήτηση κωδικού τύπου 0123…");
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return EParavoloResult{fee_browser, "Το e-Παράβολο εκδόθηκε.", pdf, "print_agency"};
        };
        // Switches the button on first. Otherwise it could be off later for want of a profile, and
        // the check during the run would prove nothing.
        w.controls()->_update_eparavolo_button(true, true);
        w.answer(QStringLiteral("0123"));
        w.controls()->_start_eparavolo();

        // Checked without waiting, so the request has to be built and the job created before
        // _start_eparavolo() returns.
        QCOMPARE(w.requests.size(), std::size_t(1));
        QCOMPARE(w.requests[0].type_code, std::string("0123"));
        QCOMPARE(w.requests[0].profile.label, std::string("Γ. Παπαδόπουλος"));
        QCOMPARE(w.requests[0].profile.tax_id, std::string("123456789"));
        // Read directly, before the test waits on anything. The next line waits, which lets the
        // event loop run and the script's own status replace this text.
        QCOMPARE(w.window->status_text(), QStringLiteral("Εκκίνηση διαδικασίας e-Παραβόλου…"));
        QTRY_COMPARE(w.window->status_text(), QStringLiteral("Αναζήτηση κωδικού τύπου 0123…"));
        QCOMPARE(old_quits_at_start.load(), 1);  // closed by the worker before the run
        // During the run the window has no driver: the old browser has been given up and the new
        // one is handed over at the end.
        QVERIFY(w.window->driver() == nullptr);
        QVERIFY(w.controls()->running());
        // Neither a change of the switch or the profile nor a finished certification turns them on.
        w.controls()->_update_eparavolo_button(true, true);
        w.window->_update_start_button();
        QVERIFY(!w.button()->isEnabled());
        QVERIFY(!w.start_button()->isEnabled());
        QVERIFY(!w.window->browser_combo()->isEnabled());
        w.controls()->_start_eparavolo();  // a second press does nothing
        QCOMPARE(w.requests.size(), std::size_t(1));

        release = true;
        // The checks that follow do not wait, so by the time the test goes on the file must
        // already have been opened and the controls switched back on.
        QTRY_VERIFY(w.dialogs->last(QStringLiteral("information")) != nullptr);
        QCOMPARE(w.dialogs->last(QStringLiteral("information"))->title,
                 QStringLiteral("Ολοκλήρωση e-Παραβόλου"));
        QCOMPARE(w.sequence.back(), "open " + pdf.string());
        // The second entry from the end: the message comes first and the PDF opens after it, so
        // the document does not appear before the news that it exists.
        QCOMPARE(w.sequence[w.sequence.size() - 2], std::string("information"));
        QVERIFY(w.window->driver() == fee_browser);
        QVERIFY(w.window->findChild<QPushButton*>(QStringLiteral("close_browser_button"))->isEnabled());
        QVERIFY(w.start_button()->isEnabled());
        QVERIFY(w.window->browser_combo()->isEnabled());
        QVERIFY(w.window->log_text().contains(QStringLiteral("• Ξεκίνησε η προετοιμασία e-Παραβόλου.")));
        QVERIFY(w.window->log_text().contains(QStringLiteral("• Αναζήτηση κωδικού τύπου 0123…")));
    }

    void failuresAreShownInTheirOwnWords_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The number selects what the script throws. Cancelling is shown as information and not as
        // an error, since the person asked for it.
        QTest::newRow("cancelled list") << 0 << "information"
                                        << "Ακύρωση e-Παραβόλου"
                                        << "Η επιλογή παραβόλου ακυρώθηκε.";
        QTest::newRow("automation") << 1 << "error"
                                    << "Η διαδικασία σταμάτησε"
                                    << "Δεν εμφανίστηκε το κουμπί «Συνέχεια» στην επίσημη σελίδα.";
        QTest::newRow("time-out")
            << 2 << "error"
            << "Η διαδικασία σταμάτησε"
            << "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.";
        QTest::newRow("browser closed")
            << 4 << "error"
            << "Η διαδικασία σταμάτησε"
            << "Ο browser έκλεισε πριν ολοκληρωθεί η διαδικασία.";
        // The text of an unforeseen exception is not shown. The script throws "boom", and the
        // person reads this general sentence instead.
        QTest::newRow("other")
            << 3 << "error"
            << "Η διαδικασία σταμάτησε"
            << "Παρουσιάστηκε απρόβλεπτο σφάλμα. Ο browser έμεινε ανοιχτός στο σημείο όπου "
               "σταμάτησε η διαδικασία.";
    }
    void failuresAreShownInTheirOwnWords() {
        QFETCH(int, kind);
        QFETCH(QString, box);
        QFETCH(QString, title);
        QFETCH(QString, message);
        FeeWindow w;
        auto browser = std::make_shared<FakeBrowserSession>();
        w.script = [&](const EParavoloRequest& request, ScriptedFeeJob& job) -> EParavoloResult {
            job.session = browser;
            if (kind == 0) {
                // The list question goes through the window's question channel; the dialog is cancelled.
                auto question = std::make_shared<UiPrompt>("choice", "Φορέας Δημοσίου — 1/3", "Επιλέξτε:",
                                                           std::vector<PromptOption>{{"Α", "1"}, {"Β", "2"}});
                // The script waits here for the window's answer. Only the code and the
                // confirmation were queued, so nothing is left for this dialog and the response
                // holds no string. The script turns that into the cancellation error.
                if (!std::holds_alternative<std::string>(request.prompt(question))) {
                    throw EParavoloCancelled("Η επιλογή παραβόλου ακυρώθηκε.");
                }
            }
            if (kind == 1) throw AutomationError("Δεν εμφανίστηκε το κουμπί «Συνέχεια» στην επίσημη σελίδα.");
            if (kind == 2) throw WaitTimeoutError();
            // The driver's own English words must not reach the person; the window replaces them
            // with the sentence from the table.
            if (kind == 4) throw SessionLostError("invalid session id", "session deleted");
            throw std::runtime_error("boom");
        };
        w.answer(QString());
        w.controls()->_start_eparavolo();
        // Waits for both, because the dialog may be recorded while the run still counts as
        // running, and the button checks below need it finished.
        QTRY_VERIFY(w.dialogs->last(box) != nullptr && !w.controls()->running());
        QCOMPARE(w.dialogs->last(box)->title, title);
        QCOMPARE(w.dialogs->last(box)->text, message);
        QCOMPARE(w.window->status_text(), message);
        // The log entry carries a prefix naming the task, while the dialog and the status line
        // show the bare message.
        QVERIFY(w.window->log_text().endsWith(QStringLiteral("• e-Παράβολο: ") + message));
        // The browser is kept after all these endings, including the lost session, so that the
        // person can see where the work stopped.
        QVERIFY(w.window->driver() == browser);
        QVERIFY(w.start_button()->isEnabled());
        if (kind == 0)
            QCOMPARE(w.dialogs->last(QStringLiteral("choice"))->title,
                     QStringLiteral("Φορέας Δημοσίου — 1/3"));
    }

    void completionQuestionGoesToItsOwnDialog() {
        FeeWindow w;
        std::vector<std::string> titles;
        // Replaces the completion dialog with a function that answers at once. Without it a real
        // modal dialog would wait for a click.
        w.controls()->set_completion_dialog(
            [&](QWidget*, const UiPrompt& request) -> std::optional<std::string> {
                titles.push_back(request.title);
                return std::string("pay_card");
            });
        std::atomic<bool> got_card{false};
        w.script = [&](const EParavoloRequest& request, ScriptedFeeJob&) -> EParavoloResult {
            // This has the same kind, "choice", as the list question in the failure test, which
            // went to the ordinary dialogs. The kind alone therefore cannot decide where a
            // question is shown.
            auto question = std::make_shared<UiPrompt>(
                "choice", "Ολοκλήρωση e-Παραβόλου", "Επιλέξτε:",
                std::vector<PromptOption>{{"Εκτύπωση μόνο για Φορέα", "print_agency"},
                                          {"Πληρωμή με κάρτα", "pay_card"}});
            // Compares the whole response, so a cancellation or any other option's value leaves
            // the flag false.
            got_card = request.prompt(question) == PromptResponse(std::string("pay_card"));
            // No session and no file: the end of a run has to cope with both being absent, and
            // still show its message.
            return EParavoloResult{nullptr, "Άνοιξε η σελίδα πληρωμής με κάρτα.", std::nullopt, "pay_card"};
        };
        w.answer(QString());
        w.controls()->_start_eparavolo();
        QTRY_VERIFY(w.dialogs->last(QStringLiteral("information")) != nullptr);
        QVERIFY(got_card);
        QCOMPARE(titles, std::vector<std::string>{"Ολοκλήρωση e-Παραβόλου"});
        QVERIFY(w.dialogs->last(QStringLiteral("choice")) == nullptr);
        QVERIFY(w.sequence.back() == "information");  // no PDF to open
    }

    void completionDialogAnswersByItsButtonsAndClosingGivesNothing() {
        QWidget parent;
        parent.setGeometry(100, 100, 1000, 700);
        const UiPrompt request(
            "choice", "Ολοκλήρωση e-Παραβόλου", "Το αίτημα ολοκληρώθηκε επιτυχώς.",
            {{"Εκτύπωση μόνο για Φορέα", "print_agency"}, {"Πληρωμή με κάρτα", "pay_card"}});
        {
            EParavoloCompletionDialog dialog(&parent, request);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Ολοκλήρωση e-Παραβόλου"));
            // The heading is the dialog's own text. It differs from the message in the request, so
            // it cannot have been copied from there.
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("completion_heading"))->text(),
                     QStringLiteral("Το e-Παράβολο εκδόθηκε επιτυχώς"));
            QCOMPARE(dialog.print_button()->text(), QStringLiteral("Εκτύπωση μόνο για Φορέα"));
            QCOMPARE(dialog.card_button()->text(), QStringLiteral("Πληρωμή με κάρτα"));
            dialog.place_over(&parent);
            // Only the top left limits are checked: the dialog may not start to the left of its
            // parent or above it.
            QVERIFY(dialog.x() >= parent.frameGeometry().left() &&
                    dialog.y() >= parent.frameGeometry().top());
            // The dialog is never shown or executed here. A click has to store the answer by
            // itself, without a modal loop.
            dialog.card_button()->click();
            QCOMPARE(dialog.answer(), std::optional<std::string>("pay_card"));
        }
        {
            // A new dialog, so that the answer from the card button cannot be mistaken for this
            // one.
            EParavoloCompletionDialog dialog(&parent, request);
            dialog.print_button()->click();
            QCOMPARE(dialog.answer(), std::optional<std::string>("print_agency"));
        }
        // Closed without a choice: the modal dialog returns nothing.
        QTimer::singleShot(50, [] {
            // The timer is set before the call below because that call blocks until the dialog
            // ends. It fires inside the dialog's own event loop and closes whatever is modal then;
            // the pointer is null if nothing is.
            if (QWidget* shown = QApplication::activeModalWidget()) shown->close();
        });
        QCOMPARE(ask_eparavolo_completion(&parent, request), std::nullopt);
    }

    void stopButtonEndsTheRunAndKeepsItsBrowser() {
        FeeWindow w;
        auto browser = std::make_shared<FakeBrowserSession>();
        w.script = [&](const EParavoloRequest&, ScriptedFeeJob& job) -> EParavoloResult {
            job.session = browser;
            while (!job.stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Reached once the flag is set, so the press of the button must have travelled through
            // the window to request_stop().
            throw RunStoppedError();
        };
        auto* stop = w.window->findChild<QPushButton*>(QStringLiteral("stop_button"));
        QVERIFY(stop != nullptr);
        // Off before the run, on during it and off again at the end; the three checks in this test
        // cover the whole cycle.
        QVERIFY(!stop->isEnabled());
        QCOMPARE(stop->accessibleName(), QStringLiteral("Διακοπή"));
        w.answer(QString());
        w.controls()->_start_eparavolo();
        QVERIFY(stop->isEnabled());
        // Reached from the keyboard like any other button.
        QCOMPARE(stop->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        stop->setFocus();
        // The key goes through the button's normal handling, so this also fails if the button is
        // disabled or not connected.
        QTest::keyClick(stop, Qt::Key_Space);
        const QString message = QStringLiteral("Η διαδικασία διακόπηκε από τον χρήστη.");
        QTRY_VERIFY(w.dialogs->last(QStringLiteral("error")) != nullptr && !w.controls()->running());
        QCOMPARE(w.dialogs->last(QStringLiteral("error"))->text, message);
        QVERIFY(w.window->log_text().endsWith(QStringLiteral("• e-Παράβολο: ") + message));
        QVERIFY(w.window->driver() == browser);  // kept open, as after an error
        QCOMPARE(browser->quits.load(), 0);
        QVERIFY(!stop->isEnabled());
    }

    void closingTheWindowDuringARunEndsItsBrowser() {
        FeeWindow w;
        std::atomic<bool> release{false};
        w.script = [&](const EParavoloRequest&, ScriptedFeeJob&) -> EParavoloResult {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::runtime_error("browser gone");
        };
        w.answer(QString());
        w.controls()->_start_eparavolo();
        QVERIFY(w.controls()->running());
        // Queued after the start, when the first two answers have been used up, so it meets the
        // question asked on closing.
        w.dialogs->answers.push_back(true);  // close all the same
        // The script is still held at this point. Closing therefore may not wait for the run to
        // finish by itself, or the test would hang here.
        w.window->close();
        QCOMPARE(
            w.dialogs->last(QStringLiteral("yes_no"))->text,
            QStringLiteral("Μια εργασία βρίσκεται σε εξέλιξη (έκδοση e-Παραβόλου). Αν κλείσετε τώρα, ό,τι "
                           "δεν έχει ολοκληρωθεί θα χαθεί. Να κλείσει η εφαρμογή;"));
        // The browser is ended while the script still runs. In a real run that is what breaks off
        // a blocked step; here the test lets the script fail afterwards, as if its browser had
        // gone.
        QTRY_COMPARE(w.browsers_ended.load(), 1);
        release = true;
        // Waits for the run to end before the test returns, since the script uses the local flag
        // by reference.
        QTRY_VERIFY(!w.controls()->running());
    }
};

// The test class is declared in this source file and has Q_OBJECT, so the generated moc code has
// to be included below it, where the full class is visible.
PELORA_QTEST_MAIN(EParavoloWindowTest)
#include "eparavolo_window_test.moc"
