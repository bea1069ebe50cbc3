// The start of a certification and the protocol with its worker: checks before
// the start, status lines, the four kinds of question, the result, failures and
// the kept browser session.
#include <QCheckBox>
#include <QtTest>
#include <chrono>
#include <thread>

#include "app/errors.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "gui/prompt_channel.h"
#include "isolated_home.h"
#include "platform/webdriver/webdriver_errors.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// Checks how the window starts a certification and talks to the worker thread that carries it out.
// In most tests a WindowHarness replaces the job by a script running on the worker, while scripted
// dialogs answer on the window's thread. Status lines, questions and results travel through a
// queue that the window empties when its event loop turns, so a test that sleeps holds them back
// and one that uses QTRY lets them through. Atomic flags hold a worker at a chosen point, which
// makes the order of a close, a result and a question certain.
fs::path write_pdf(const std::string& name) {
    const fs::path path = isolated_home() / "input" / name;
    // A header and one comment line are enough for the checks before the start to accept the file,
    // as the scripted runs below show.
    write_file(path, "%PDF-1.4\n%test\n");
    return path;
}

// Typed credentials, not remembered: storing them in a profile is the profile tests' part.
void fill_credentials(WindowHarness& h, const QString& user, const QString& password) {
    h.child<QCheckBox>("remember_credentials_check")->setChecked(false);
    h.child<QLineEdit>("username_field")->setText(user);
    h.child<QLineEdit>("password_field")->setText(password);
}

AutomationResult result_with(BrowserSessionPtr session, const fs::path& pdf, const std::string& message) {
    AutomationResult result;
    // May be null, for a run that ends without leaving a browser to keep.
    result.driver = std::move(session);
    result.verified_pdf = pdf;
    result.message = message;
    return result;
}

}  // namespace

class CertificationWorkerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unfitPdfShowsInvalidFileAndStartsNothing() {
        WindowHarness h;
        // Spaces around an empty pair of quotes: once both are stripped no path is left, and the
        // start is refused as for a file that does not exist.
        h.pdf_field()->setText(QStringLiteral("  \"\"  "));
        h.window->certification()->_start();
        QCOMPARE(h.requests.size(), std::size_t(0));
        const ShownDialog* shown = h.dialogs->last(QStringLiteral("error"));
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->title, QStringLiteral("Μη έγκυρο αρχείο"));
        QCOMPARE(shown->text, QStringLiteral("Το επιλεγμένο αρχείο δεν υπάρχει."));
        QVERIFY(h.start_button()->isEnabled());
        // The log stays empty because the refusal comes before the line that announces a start.
        QCOMPARE(h.window->log_text(), QString());
    }

    void missingCredentialsWhileFillingIsOnStartNothing() {
        WindowHarness h;
        h.pdf_field()->setText(QString::fromStdString(write_pdf("a.pdf").string()));
        // A user name of three spaces counts as missing, just like the empty password.
        fill_credentials(h, QStringLiteral("   "), QString());
        h.window->certification()->_start();
        QCOMPARE(h.requests.size(), std::size_t(0));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Λείπουν στοιχεία"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text,
                 QStringLiteral("Συμπληρώστε χρήστη και κωδικό ή απενεργοποιήστε την αυτόματη συμπλήρωση."));
    }

    void scriptedRunReportsStatusAndEndsReady() {
        WindowHarness h;
        const fs::path pdf = write_pdf("lesson.pdf");
        const fs::path certified = DOWNLOAD_DIRECTORY() / "pelora_document.pdf";
        auto session = std::make_shared<FakeBrowserSession>();
        // Holds the job after it has opened its browser, so the checks of the running state cannot
        // race with its end.
        std::atomic<bool> release{false};
        h.script = [&](const CertificationRequest& request, ScriptedJob& job) {
            request.status("Άνοιγμα browser…");
            // Reports the session to the window's side before the job has a result; the failure
            // tests below depend on this to keep a browser.
            job.open_browser(session);
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            request.status("Η βεβαίωση ολοκληρώθηκε.");
            return result_with(session, certified, "Το PDF βεβαιώθηκε.");
        };
        // The path is typed with quotes and spaces around it, as when it is pasted. The request
        // must carry the bare canonical path.
        h.pdf_field()->setText(QStringLiteral(" \"%1\" ").arg(QString::fromStdString(pdf.string())));
        h.browser_combo()->setCurrentText(QStringLiteral("Chrome"));
        // The name is trimmed but the password is not: "  user1  " arrives as "user1", while "
        // secret " keeps both spaces, which may belong to it.
        fill_credentials(h, QStringLiteral("  user1  "), QStringLiteral(" secret "));
        h.window->certification()->_start();

        // While it runs: controls disabled, the password field emptied, a second start ignored.
        QCOMPARE(h.requests.size(), std::size_t(1));
        QCOMPARE(h.requests[0].pdf_path, fs::canonical(pdf));
        QCOMPARE(h.requests[0].username, std::string("user1"));
        QCOMPARE(h.requests[0].password, std::string(" secret "));
        QVERIFY(h.requests[0].fill_credentials);
        QCOMPARE(h.requests[0].browser_name, std::string("Chrome"));
        QCOMPARE(h.child<QLineEdit>("password_field")->text(), QString());
        for (const char* name : {"start_button", "close_browser_button", "browser_combo",
                                 "declaration_button", "authorization_button"}) {
            QVERIFY2(!h.child<QWidget>(name)->isEnabled(), name);
        }
        // No event has been handled since the start, so the job's own status is not shown yet. It
        // appears in the next check, which lets the event loop turn.
        QCOMPARE(h.window->status_text(), QStringLiteral("Εκκίνηση…"));
        QTRY_COMPARE(h.window->status_text(), QStringLiteral("Άνοιγμα browser…"));
        h.window->certification()->_start();
        // Still one request, and no dialog either: the second start is ignored without a message.
        QCOMPARE(h.requests.size(), std::size_t(1));
        QVERIFY(h.dialogs->shown.empty());

        release = true;
        QTRY_VERIFY(h.dialogs->last(QStringLiteral("information")) != nullptr);
        const ShownDialog* ready = h.dialogs->last(QStringLiteral("information"));
        QCOMPARE(ready->title, QStringLiteral("Έτοιμο"));
        QCOMPARE(ready->text, QStringLiteral("Το PDF βεβαιώθηκε.\n\nΑρχείο:\n") +
                                  QString::fromStdString(certified.string()));
        QCOMPARE(h.window->status_text(), QStringLiteral("Η βεβαίωση ολοκληρώθηκε."));
        // The first status, "Εκκίνηση…", belongs to the status line alone; the log has its own
        // opening line, followed by the job's status lines in order.
        QCOMPARE(h.window->log_text(), QStringLiteral("• Ξεκίνησε η διαδικασία.\n• Άνοιγμα browser…\n"
                                                      "• Η βεβαίωση ολοκληρώθηκε."));
        QVERIFY(!h.window->certification_running());
        QCOMPARE(h.window->driver(), BrowserSessionPtr(session));
        QCOMPARE(h.window->certification()->last_verified_pdf(), std::optional<fs::path>(certified));
        QVERIFY(h.start_button()->isEnabled());
        QVERIFY(h.close_browser_button()->isEnabled());
        QVERIFY(h.browser_combo()->isEnabled());
        // A finished run leaves the browser open for the user, so nothing has quit it at this
        // point.
        QCOMPARE(session->quits.load(), 0);

        // "Κλείσιμο browser" quits the kept session once (in the background).
        QTest::mouseClick(h.close_browser_button(), Qt::LeftButton);
        QTRY_COMPARE(session->quits.load(), 1);
        QVERIFY(!h.close_browser_button()->isEnabled());
        QVERIFY(h.window->driver() == nullptr);
    }

    void questionsOfEveryKindAreAnswered() {
        WindowHarness h;
        std::vector<PromptResponse> answers;
        // Ten questions are asked but nine answers are scripted, because a question of unknown
        // kind shows no dialog and takes no answer.
        h.script = [&](const CertificationRequest& request, ScriptedJob&) {
            auto ask = [&](auto... args) {
                // prompt blocks the worker until the window has answered. The vector needs no
                // lock, as the test reads it only after the final box, when the script has
                // returned.
                answers.push_back(request.prompt(std::make_shared<UiPrompt>(args...)));
            };
            ask("yes_no", "Ανέβασμα", "Να ανέβει;");
            ask("yes_no", "Ανέβασμα", "Ξανά;");
            ask("choice", "Είδος", "Ποιο;",
                std::vector<PromptOption>{{"Θεωρία", "theory"}, {"Πρακτική", "practice"}});
            // A choice without options is still shown; here it gets an empty answer, which reaches
            // the job as std::monostate.
            ask("choice", "Είδος", "Ποιο;", std::vector<PromptOption>{});
            ask("text", "Επώνυμο", "Γράψτε:", std::vector<PromptOption>{}, std::string("ΠΑΠΑ"));
            ask("text", "Επώνυμο", "Γράψτε:");
            ask("text", "Επώνυμο", "Γράψτε:");
            ask("file", "Αρχείο", "Διαλέξτε το PDF.");
            ask("file", "Αρχείο", "Διαλέξτε το PDF.", std::vector<PromptOption>{},
                std::string("/tmp/λήψεις εκτέλεσης"));
            ask("other", "?", "?");
            return result_with(nullptr, DOWNLOAD_DIRECTORY() / "x.pdf", "ok");
        };
        // Used up in the order of the questions. The information box that precedes a file dialog
        // takes none, so each file question needs a single answer.
        h.dialogs->answers = {true,
                              false,
                              std::optional<std::string>("practice"),
                              std::optional<std::string>(),
                              ScriptedDialogs::typed(QStringLiteral(" Παπαδόπουλος ")),
                              ScriptedDialogs::typed(QString()),
                              ScriptedDialogs::cancelled_text(),
                              QStringLiteral("/tmp/chosen.pdf"),
                              QString()};
        bool on_top_while_asking = true;
        h.dialogs->on_shown = [&](const ShownDialog& dialog) {
            // The closing box is not a question, so the window need not be on top for it.
            if (dialog.title == QStringLiteral("Έτοιμο")) return;
            on_top_while_asking = on_top_while_asking && h.window->stays_on_top();
        };
        h.window->show();
        // Starts minimized, so the last checks show that a question brings the window back.
        h.window->showMinimized();
        h.pdf_field()->setText(QString::fromStdString(write_pdf("q.pdf").string()));
        h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
        h.window->certification()->_start();
        // The title is compared as well, because the file questions also show information boxes
        // and the kind alone would end the wait too early.
        QTRY_VERIFY(h.dialogs->last(QStringLiteral("information")) &&
                    h.dialogs->last(QStringLiteral("information"))->title == QStringLiteral("Έτοιμο"));

        // Empty and cancelled are different answers for a text: an empty entry gives an empty
        // string, a cancelled dialog std::monostate. A file dialog that returns no path gives an
        // empty string.
        const std::vector<PromptResponse> expected = {true,
                                                      false,
                                                      std::string("practice"),
                                                      std::monostate{},
                                                      std::string(" Παπαδόπουλος "),
                                                      std::string(),
                                                      std::monostate{},
                                                      std::string("/tmp/chosen.pdf"),
                                                      std::string(),
                                                      std::monostate{}};
        // The sizes are compared first, so the loop below cannot read past the end of the answers.
        QCOMPARE(answers.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(answers[i] == expected[i], std::to_string(i).c_str());

        // The text question starts with its initial text; a file question explains first,
        // then opens in the download folder, unless it names another, with the PDF filters.
        const auto& shown = h.dialogs->shown;
        // Index 4 is the first text question, after two yes/no and two choice dialogs. With three
        // texts at 4 to 6, the file questions take 7 and 8, then 9 and 10, each as an explanation
        // followed by its file dialog.
        QCOMPARE(shown[4].kind, QStringLiteral("text"));
        QCOMPARE(shown[4].extra, QStringLiteral("ΠΑΠΑ"));
        QCOMPARE(shown[7].kind, QStringLiteral("information"));
        QCOMPARE(shown[7].text, QStringLiteral("Διαλέξτε το PDF."));
        QCOMPARE(shown[8].kind, QStringLiteral("open_file"));
        QCOMPARE(shown[8].title, QStringLiteral("Αρχείο"));
        QCOMPARE(shown[8].extra, QString::fromStdString(DOWNLOAD_DIRECTORY().string()));
        QCOMPARE(shown[8].text, QStringLiteral("Αρχεία PDF (*.pdf);;Όλα τα αρχεία (*)"));
        // A question that names its folder opens there.
        QCOMPARE(shown[10].kind, QStringLiteral("open_file"));
        QCOMPARE(shown[10].extra, QStringLiteral("/tmp/λήψεις εκτέλεσης"));
        QCOMPARE(shown[2].options.size(), std::size_t(2));

        // Brought forward for the questions, back to its own setting after them.
        QVERIFY(on_top_while_asking);
        QVERIFY(!h.window->stays_on_top());
        QVERIFY(!h.window->isMinimized());
        // With filling off the job got the fields as they were: empty.
        QCOMPARE(h.requests[0].username, std::string());
        QCOMPARE(h.requests[0].password, std::string());
        QVERIFY(!h.requests[0].fill_credentials);
    }

    // Each row names the exception to throw, whether a browser was opened before it, and the text
    // the user must then see.
    void failureTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("browser_opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("automation error, own text")
            << 0 << true << QStringLiteral("Δεν βρέθηκε το πεδίο του αρχείου.");
        QTest::newRow("wait ran out of time")
            << 1 << true
            << QStringLiteral(
                   "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.");
        // A limit that runs out in the driver must read the same as one that runs out in the
        // program's own wait, in the row above.
        QTest::newRow("driver's own limit ran out")
            << 3 << true
            << QStringLiteral(
                   "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.");
        // Nothing opened, so nothing claims that a browser stayed open.
        QTest::newRow("browser could not start")
            << 2 << false << QStringLiteral("Παρουσιάστηκε απρόβλεπτο σφάλμα πριν ανοίξει ο browser.");
        // Kinds 2 and 4 throw the same runtime_error; only the opened browser differs, and that
        // alone changes the message.
        QTest::newRow("unexpected error in an open browser")
            << 4 << true
            << QStringLiteral(
                   "Παρουσιάστηκε απρόβλεπτο σφάλμα. Ο browser έμεινε ανοιχτός στο σημείο όπου "
                   "σταμάτησε η διαδικασία.");
    }

    void failureTexts() {
        QFETCH(int, kind);
        QFETCH(bool, browser_opened);
        QFETCH(QString, message);
        WindowHarness h;
        auto session = std::make_shared<FakeBrowserSession>();
        h.script = [&](const CertificationRequest&, ScriptedJob& job) -> AutomationResult {
            // The job ends with an exception and so returns no result. This call is how the window
            // still gets to know the session.
            if (browser_opened) job.open_browser(session);
            if (kind == 0) throw AutomationError("Δεν βρέθηκε το πεδίο του αρχείου.");
            if (kind == 1) throw WaitTimeoutError();
            // The driver's English text must not reach the user; the expected message is the
            // general one about a slow page.
            if (kind == 3) throw TimeoutError("timeout", "page load timed out");
            // The fall-through for kinds 2 and 4. Its text is not shown either, since an
            // unexpected exception gets a general message.
            throw std::runtime_error("cannot start the browser");
        };
        h.pdf_field()->setText(QString::fromStdString(write_pdf("f.pdf").string()));
        fill_credentials(h, QStringLiteral("u"), QStringLiteral("p"));
        h.window->certification()->_start();
        QTRY_VERIFY(h.dialogs->last(QStringLiteral("error")) != nullptr);
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Η διαδικασία σταμάτησε"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text, message);
        QCOMPARE(h.window->status_text(), message);
        // The error is the last line of the log, with a prefix that the status line does not have.
        QVERIFY(h.window->log_text().endsWith(QStringLiteral("• Σφάλμα: ") + message));
        QCOMPARE(h.close_browser_button()->isEnabled(), browser_opened);
        QCOMPARE(h.window->driver() != nullptr, browser_opened);
        QVERIFY(h.start_button()->isEnabled());
        // A failure must not quit the browser, which stays at the page where the run stopped.
        QCOMPARE(session->quits.load(), 0);
    }

    void nextRunClosesTheKeptBrowserFirst() {
        WindowHarness h;
        // Its quit fails, so the test also shows that a browser that cannot be closed does not
        // keep the next run from starting.
        auto first = std::make_shared<FakeBrowserSession>(/*fail_on_quit=*/true);
        auto second = std::make_shared<FakeBrowserSession>();
        int runs = 0;
        h.script = [&](const CertificationRequest&, ScriptedJob&) {
            ++runs;
            return result_with(runs == 1 ? BrowserSessionPtr(first) : BrowserSessionPtr(second),
                               DOWNLOAD_DIRECTORY() / "x.pdf", "ok");
        };
        h.pdf_field()->setText(QString::fromStdString(write_pdf("n.pdf").string()));
        // With filling off, the empty user and password fields do not stop the start.
        h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
        h.window->certification()->_start();
        QTRY_COMPARE(h.dialogs->shown.size(), std::size_t(1));
        h.window->certification()->_start();
        // Two boxes after two runs, one result each, so the failed quit raised no dialog of its
        // own.
        QTRY_COMPARE(h.dialogs->shown.size(), std::size_t(2));
        // Compared without waiting: the old session has been quit by the time the second result is
        // shown.
        QCOMPARE(first->quits.load(), 1);  // its failure to quit was ignored
        QVERIFY(h.window->log_text().contains(
            QStringLiteral("• Κλείσιμο της προηγούμενης συνεδρίας browser πριν από τη νέα εργασία…")));
        QCOMPARE(h.window->driver(), BrowserSessionPtr(second));

        // Closing the window stores the browser choice and closes the kept browser.
        h.browser_combo()->setCurrentText(QStringLiteral("Microsoft Edge"));
        h.window->close();
        // Waits, because the session may be quit in the background after close() has returned.
        QTRY_COMPARE(second->quits.load(), 1);
        QVERIFY(read_file_bytes(BROWSER_PREFERENCES_PATH()).find("\"Microsoft Edge\"") != std::string::npos);
    }

    void closingDuringARunAsksFirstAndThenWaitsForNothing() {
        // Both flags live outside the inner block because the worker uses them by reference and
        // goes on after the harness is destroyed.
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        {
            WindowHarness h;
            h.script = [&](const CertificationRequest& request, ScriptedJob&) {
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                request.status("μετά το κλείσιμο");
                finished = true;
                return result_with(std::make_shared<FakeBrowserSession>(), DOWNLOAD_DIRECTORY() / "x.pdf",
                                   "ok");
            };
            h.pdf_field()->setText(QString::fromStdString(write_pdf("c.pdf").string()));
            h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
            h.window->show();
            h.window->certification()->_start();
            QVERIFY(background_workers_running());
            // "No" keeps the window and the run.
            QVERIFY(!h.window->close());
            QCOMPARE(h.dialogs->shown.size(), std::size_t(1));
            QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Κλείσιμο εφαρμογής"));
            QCOMPARE(
                h.dialogs->shown[0].text,
                QStringLiteral("Μια εργασία βρίσκεται σε εξέλιξη (ψηφιακή βεβαίωση). Αν κλείσετε τώρα, ό,τι "
                               "δεν έχει ολοκληρωθεί θα χαθεί. Να κλείσει η εφαρμογή;"));
            QVERIFY(h.window->isVisible());
            h.dialogs->answers = {true};
            QVERIFY(h.window->close());
            QCOMPARE(h.dialogs->shown.size(), std::size_t(2));
            // The run is still held by release here, so the window has closed without waiting for
            // it.
            QVERIFY(h.window->certification_running());
        }
        // The worker outlives the window and ends without touching it.
        release = true;
        QTRY_VERIFY(finished.load());
        // The worker's function can return a little before the worker stops counting as running,
        // so this is waited for separately.
        QTRY_VERIFY(!background_workers_running());

        // With no job under way nothing is asked.
        WindowHarness idle;
        idle.window->show();
        QVERIFY(idle.window->close());
        QVERIFY(idle.dialogs->shown.empty());
    }

    void productJobWhoseDriverIsMissingSaysSo() {
        // The product's own job, with a driver that does not exist: the browser never opens,
        // and the message names the driver instead of claiming that a browser stayed open.
        auto dialogs = std::make_shared<ScriptedDialogs>();
        WindowServices services;
        services.dialogs = dialogs;
        CertificationRunSettings settings;
        // Points into the isolated home, where no such file is made, so the start of the browser
        // fails in the same way on a machine that has geckodriver installed.
        settings.launch_settings.driver_executable = isolated_home() / "no-such-driver";
        services.run_settings = settings;
        PeloraHelperApp window(services);
        window.findChild<QLineEdit*>(QStringLiteral("pdf_field"))
            ->setText(QString::fromStdString(write_pdf("p.pdf").string()));
        window.findChild<QCheckBox*>(QStringLiteral("fill_credentials_check"))->setChecked(false);
        window.findChild<QComboBox*>(QStringLiteral("browser_combo"))
            ->setCurrentText(QStringLiteral("Firefox"));
        window.certification()->_start();
        QTRY_VERIFY(dialogs->last(QStringLiteral("error")) != nullptr);
        const QString text = dialogs->last(QStringLiteral("error"))->text;
        // Only the beginning is compared; what follows the first sentence is left open.
        QVERIFY2(
            text.startsWith(QStringLiteral("Δεν βρέθηκε ο οδηγός (geckodriver) που χρειάζεται ο Firefox.")),
            qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("έμεινε ανοιχτός")));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("close_browser_button"))->isEnabled());
        QVERIFY(window.driver() == nullptr);
        // The session folder made for the run is gone with it.
        std::error_code error;
        // A download folder that does not exist sets error and ends the loop at once, which is
        // fine here: no folder means no session left in it.
        for (fs::directory_iterator entry(DOWNLOAD_DIRECTORY(), error), end; !error && entry != end;
             entry.increment(error)) {
            QVERIFY2(!entry->path().filename().string().starts_with(".pelora-session-"),
                     entry->path().c_str());
        }
    }

    void workerCountsAsRunningUntilWhatItOwnsIsDestroyed() {
        // A normal exit is taken only once no worker runs: by then a finished job
        // and its browser session must be gone, not still being torn down.
        struct Teardown {
            std::atomic<bool>* counted = nullptr;
            std::atomic<bool>* done = nullptr;
            ~Teardown() {
                // Without the two flags there is nothing to report to, so an object that was never
                // connected ends silently.
                if (counted == nullptr) return;
                // Makes the teardown slow on purpose. A worker that stopped counting before it
                // released its captures would have done so within this time, and counted would be
                // false.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                counted->store(background_workers_running());
                // Stored last, so a test that sees done can rely on counted.
                done->store(true);
            }
        };
        std::atomic<bool> counted{false}, done{false};
        auto owned = std::make_shared<Teardown>();
        owned->counted = &counted;
        owned->done = &done;
        // The body is empty. Moving the pointer into the capture makes the worker its last owner,
        // so the object is destroyed on the worker's side when the function is released.
        start_background_worker([owned = std::move(owned)] {});
        QTRY_VERIFY(done.load());
        QVERIFY(counted.load());
        QTRY_VERIFY(!background_workers_running());
    }

    void closingTheWindowQuitsSessionsWhoseResultCannotBeShown() {
        // A result already waiting in the queue when the window closes.
        {
            WindowHarness h;
            auto session = std::make_shared<FakeBrowserSession>();
            h.script = [&](const CertificationRequest&, ScriptedJob& job) {
                job.open_browser(session);
                return result_with(session, DOWNLOAD_DIRECTORY() / "pelora_document.pdf", "ok");
            };
            h.window->show();
            h.pdf_field()->setText(QString::fromStdString(write_pdf("c1.pdf").string()));
            h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
            h.window->certification()->_start();
            // Sleeps without handling events, so the run ends but its result stays in the queue,
            // unseen by the window when it closes.
            while (h.window->certification_running())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            h.window->close();
            QTRY_COMPARE(session->quits.load(), 1);
            // No box at all: neither the question about a running job, as none was running, nor
            // the result.
            QVERIFY(h.dialogs->shown.empty());
        }
        // A run that ends after the window closed quits its own browser.
        {
            WindowHarness h;
            auto session = std::make_shared<FakeBrowserSession>();
            std::atomic<bool> release{false};
            h.script = [&](const CertificationRequest&, ScriptedJob& job) -> AutomationResult {
                job.open_browser(session);
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Ends by an exception, so no result carries the session; the browser opened
                // earlier must be quit all the same.
                throw AutomationError("Δεν βρέθηκε.");
            };
            h.window->show();
            h.pdf_field()->setText(QString::fromStdString(write_pdf("c2.pdf").string()));
            h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
            h.window->certification()->_start();
            h.dialogs->answers = {true};  // close all the same
            // The job is still held here, so the window asks, takes the scripted yes and closes
            // before the run is released.
            h.window->close();
            release = true;
            // Exactly one quit: the session must be neither left open nor closed twice.
            QTRY_COMPARE(session->quits.load(), 1);
            QTRY_VERIFY(!background_workers_running());
        }
    }

    void aFailureWhileHandlingAnEventStopsNeitherTheQueueNorItsQuestions() {
        WindowHarness h;
        h.script = [](const CertificationRequest&, ScriptedJob&) {
            return result_with(nullptr, DOWNLOAD_DIRECTORY() / "x.pdf", "ok");
        };
        // The box of the finished run fails once.
        bool thrown = false;
        // Runs when a dialog is shown, on the window's thread, so the exception comes up in the
        // middle of the handling of the result.
        h.dialogs->on_shown = [&](const ShownDialog& dialog) {
            // thrown lets the failure happen once; the result box of the later run is shown
            // normally.
            if (dialog.title != QStringLiteral("Έτοιμο") || thrown) return;
            thrown = true;
            throw std::runtime_error("the box could not be shown");
        };
        // Meant for the yes/no question of the second thread; the result box takes no answer.
        h.dialogs->answers = {true};
        h.pdf_field()->setText(QString::fromStdString(write_pdf("e.pdf").string()));
        h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
        h.window->certification()->_start();

        // The result waits in the queue; a question of another worker is queued behind it
        // before the next tick (no event is handled while this thread sleeps).
        while (h.window->certification_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::atomic<bool> asking{false};
        std::atomic<bool> answered{false};
        PromptResponse answer;
        // The callback is fetched from the window on this thread, before the new one starts, and
        // the thread then uses its own copy.
        std::thread asker([&, ask = h.window->prompt_callback()] {
            asking = true;
            answer = ask(std::make_shared<UiPrompt>("yes_no", "Ανέβασμα", "Να ανέβει;"));
            answered = true;
        });
        while (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // asking is set just before the call, so this pause gives the question time to get into
        // the queue behind the result.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        // The first events are handled here: the result, whose box throws, and then the question,
        // which must still be answered.
        QTRY_VERIFY(answered.load());
        // Joining before answer is read makes the read ordered after the other thread's write, as
        // answer itself is not atomic.
        asker.join();
        QVERIFY(thrown);
        QVERIFY(answer == PromptResponse(true));
        // The report is a general sentence in Greek; the text of the exception does not appear in
        // it.
        const QString reported = QStringLiteral(
            "Σφάλμα στο παράθυρο κατά την ενημέρωση μιας εργασίας (απρόβλεπτο σφάλμα). Η εφαρμογή "
            "συνεχίζει.");
        QCOMPARE(h.window->status_text(), reported);
        QVERIFY(h.window->log_text().contains(QStringLiteral("• ") + reported));
        // The run itself was handled before the box failed.
        QVERIFY(!h.window->certification_running());
        QVERIFY(h.start_button()->isEnabled());

        // The queue keeps being drained: a later run reports as usual.
        h.script = [](const CertificationRequest& request, ScriptedJob&) {
            request.status("Δεύτερη εκτέλεση.");
            return result_with(nullptr, DOWNLOAD_DIRECTORY() / "y.pdf", "ok");
        };
        h.window->certification()->_start();
        QTRY_VERIFY(h.window->log_text().contains(QStringLiteral("• Δεύτερη εκτέλεση.")));
    }

    void questionsAreAnsweredWithNothingOnceTheWindowIsGone() {
        // A window destroyed without being closed (a test, a tray mode): its worker
        // must not wait for ever for answers that nobody will give.
        std::vector<PromptResponse> answers;
        std::atomic<bool> first_asked{false};
        std::atomic<bool> finished{false};
        {
            WindowHarness h;
            h.script = [&](const CertificationRequest& request, ScriptedJob&) {
                first_asked = true;
                // Waits in the queue when the window goes ...
                answers.push_back(
                    request.prompt(std::make_shared<UiPrompt>("yes_no", "Ανέβασμα", "Να ανέβει;")));
                // ... and this one is asked after it has gone.
                answers.push_back(request.prompt(std::make_shared<UiPrompt>("text", "Επώνυμο", "Γράψτε:")));
                finished = true;
                return result_with(nullptr, DOWNLOAD_DIRECTORY() / "z.pdf", "ok");
            };
            // Answers are ready on purpose. Had a dialog been shown, the job would have received
            // true or the surname, and the comparison with std::monostate below would fail.
            h.dialogs->answers = {true, ScriptedDialogs::typed(QStringLiteral("ΠΑΠΑΣ"))};
            h.pdf_field()->setText(QString::fromStdString(write_pdf("g.pdf").string()));
            h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
            h.window->certification()->_start();
            while (!first_asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Leaves the first question time to reach the queue. No event is handled meanwhile, so
            // it is still unanswered when the block ends and the window is destroyed.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A plain loop with a limit of 20 seconds that handles no events, so the answers have to
        // come without any help from this thread.
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY(finished.load());
        // Read after finished is seen, and the worker sets that flag after both answers are
        // stored.
        QCOMPARE(answers.size(), std::size_t(2));
        QVERIFY(answers[0] == PromptResponse(std::monostate{}));
        QVERIFY(answers[1] == PromptResponse(std::monostate{}));
        QTRY_VERIFY(!background_workers_running());
    }

    void aQuestionOnTheGuiThreadIsReportedAndAnsweredWithNothing() {
        WindowHarness h;
        // Available but not to be used: the result must be empty although a yes is waiting.
        h.dialogs->answers = {true};
        QStringList reported;
        // The handler is global and this one refers to a local list, so the previous one is kept
        // and put back below before the list goes away.
        const GuiThreadQuestionHandler previous = set_gui_thread_question_handler(
            [&](const UiPrompt& request) { reported << QString::fromStdString(request.title); });
        const PromptResponse answer =
            h.window->prompt_callback()(std::make_shared<UiPrompt>("yes_no", "Ανέβασμα", "Να ανέβει;"));
        set_gui_thread_question_handler(previous);
        QCOMPARE(reported, QStringList{QStringLiteral("Ανέβασμα")});
        QVERIFY(answer == PromptResponse(std::monostate{}));
        QVERIFY(h.dialogs->shown.empty());  // nothing was queued or shown
        // Lets the event loop turn for a while, so a question that had been queued after all would
        // show its dialog before the last check.
        QTest::qWait(250);
        QVERIFY(h.dialogs->shown.empty());
    }
};

PELORA_QTEST_MAIN(CertificationWorkerTest)
#include "certification_worker_test.moc"
