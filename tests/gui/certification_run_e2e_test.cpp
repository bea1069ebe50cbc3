// The window with the product's real job: a whole run in headless Chromium
// against the fixture service, and the close of the window during a run.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/paths.h"
#include "certification_site.h"
#include "gui/certification_controls.h"
#include "gui/pelora_helper_app.h"
#include "isolated_home.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/remote_webdriver.h"
#include "qtest_isolated_main.h"
#include "scripted_dialogs.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// Runs the window's real certification job against a CertificationSite in headless Chromium and
// checks the dialogs as well as the processes and folders left behind. The first two tests fill
// the form, call _start and let Qt's event loop turn until a dialog or status text appears, then
// take the RemoteWebDriver session from the window to examine the browser behind it. The third
// starts a separate helper program and follows the lines it prints, because it is about how a
// whole program exits. The download folder is common to the tests, so the first two remove it when
// they finish.
std::vector<fs::path> session_folders() {
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code overloads do not throw: a download folder that does not exist sets error, the
    // loop is skipped and the list stays empty.
    for (fs::directory_iterator entry(DOWNLOAD_DIRECTORY(), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with(".pelora-session-")) found.push_back(entry->path());
    }
    return found;
}

// Children of the (dead) driver, read before it went: its browser processes.
bool all_ended(const std::vector<long>& pids) {
    // Also true for an empty list, so the caller first checks that at least two process ids were
    // read.
    return std::none_of(pids.begin(), pids.end(), [](long pid) { return process_running(pid); });
}

}  // namespace

class CertificationRunE2eTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realRunEndsReadyKeepsTheBrowserAndCloseBrowserEndsIt() {
        CertificationSite site;
        // The password is percent-encoded for the site: %C3%A9 is the UTF-8 form of é and the plus
        // sign is a space, which gives the "sécret 1" typed into the field below.
        site.set_scenario("steps=1&save=link&user=user1&pass=s%C3%A9cret+1");
        auto dialogs = std::make_shared<ScriptedDialogs>();
        // Two answers only, with none for a surname. The run therefore ends with the certified PDF
        // kept and the upload reported as cancelled, which the text below expects.
        dialogs->answers = {true, std::optional<std::string>("practice")};
        WindowServices services;
        services.dialogs = dialogs;
        services.open_path = [](const fs::path&) {};
        services.run_settings = run_settings(site);
        PeloraHelperApp window(std::move(services));

        const fs::path pdf = isolated_home() / "input" / "lesson.pdf";
        write_file(pdf, read_file_bytes(certified_fixture_pdf()));
        window.findChild<QLineEdit*>(QStringLiteral("pdf_field"))
            ->setText(QString::fromStdString(pdf.string()));
        window.findChild<QComboBox*>(QStringLiteral("browser_combo"))
            ->setCurrentText(QStringLiteral("Chrome"));
        window.findChild<QCheckBox*>(QStringLiteral("remember_credentials_check"))->setChecked(false);
        window.findChild<QLineEdit*>(QStringLiteral("username_field"))->setText(QStringLiteral("user1"));
        window.findChild<QLineEdit*>(QStringLiteral("password_field"))->setText(QStringLiteral("sécret 1"));
        window.certification()->_start();

        // The macro keeps handling events while it waits, and the window needs that to receive the
        // job's questions and its result.
        QTRY_VERIFY_WITH_TIMEOUT(dialogs->last(QStringLiteral("information")) != nullptr, 120000);
        const ShownDialog* ready = dialogs->last(QStringLiteral("information"));
        const fs::path filed = DOWNLOAD_DIRECTORY() / "pelora_document.pdf";
        QCOMPARE(ready->title, QStringLiteral("Έτοιμο"));
        QCOMPARE(ready->text, QStringLiteral("Η μεταφόρτωση ακυρώθηκε. Το ψηφιακά βεβαιωμένο PDF παραμένει "
                                             "αποθηκευμένο.\n\nΑρχείο:\n") +
                                  QString::fromStdString(filed.string()));
        // The questions of the run came through the window: yes, then the kind.
        QVERIFY(dialogs->last(QStringLiteral("yes_no")) != nullptr);
        QCOMPARE(dialogs->last(QStringLiteral("choice"))->title, QStringLiteral("Είδος δήλωσης"));
        // The remembered path is canonical, so the expected one is resolved too; a symbolic link
        // in the home folder would otherwise make equal files compare as different.
        QCOMPARE(window.certification()->last_verified_pdf(), std::optional<fs::path>(fs::canonical(filed)));
        QVERIFY(window.log_text().contains(
            QStringLiteral("• Αποθηκεύτηκε το ψηφιακά βεβαιωμένο PDF: pelora_document.pdf")));
        // A part of the password is enough for this check, as it would also turn up if the log
        // held the whole password.
        QVERIFY(!window.log_text().contains(QStringLiteral("sécret")));
        QVERIFY(session_folders().empty());

        const auto session = std::dynamic_pointer_cast<RemoteWebDriver>(window.driver());
        QVERIFY(session != nullptr);
        // The process id is read while the window still has the session. After the button is
        // pressed window.driver() is null, and this number is what is left to watch the browser
        // by.
        const long browser = session->browser_process_id();
        QVERIFY(process_running(browser));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("close_browser_button"))->isEnabled());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("close_browser_button")),
                          Qt::LeftButton);
        QVERIFY(window.driver() == nullptr);
        // The browser is quit in the background, off the window's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!process_running(browser), 30000);
        fs::remove_all(DOWNLOAD_DIRECTORY());
    }

    void stopButtonAtTheSmsStepEndsTheRunWithinTwoSecondsAndKeepsTheBrowser() {
        CertificationSite site;
        // With sms_delay=never the site never completes the SMS step, so the run stays there until
        // the button stops it.
        site.set_scenario("steps=0&save=link&sms_delay=never&user=user1&pass=s%C3%A9cret+1");
        auto dialogs = std::make_shared<ScriptedDialogs>();
        WindowServices services;
        services.dialogs = dialogs;
        services.open_path = [](const fs::path&) {};
        services.run_settings = run_settings(site);
        // The wait for the SMS gets a long limit, so that a timeout cannot end the run before the
        // stop button does.
        services.run_settings->timeouts.otp = seconds(120);
        PeloraHelperApp window(std::move(services));

        const fs::path pdf = isolated_home() / "input" / "lesson.pdf";
        write_file(pdf, read_file_bytes(certified_fixture_pdf()));
        window.findChild<QLineEdit*>(QStringLiteral("pdf_field"))->setText(QString::fromStdString(pdf.string()));
        window.findChild<QComboBox*>(QStringLiteral("browser_combo"))->setCurrentText(QStringLiteral("Chrome"));
        window.findChild<QCheckBox*>(QStringLiteral("remember_credentials_check"))->setChecked(false);
        window.findChild<QLineEdit*>(QStringLiteral("username_field"))->setText(QStringLiteral("user1"));
        window.findChild<QLineEdit*>(QStringLiteral("password_field"))->setText(QStringLiteral("sécret 1"));
        auto* stop = window.findChild<QPushButton*>(QStringLiteral("stop_button"));
        QVERIFY(!stop->isEnabled());
        window.certification()->_start();
        QVERIFY(stop->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(window.status_text().startsWith(QStringLiteral("Αναμονή ολοκλήρωσης του SMS")),
                                 120000);
        // Gives the run half a second to settle into its wait, so the press falls in the middle of
        // the step and not at the moment it begins.
        QTest::qWait(500);
        const auto pressed = std::chrono::steady_clock::now();
        QTest::mouseClick(stop, Qt::LeftButton);
        // The ten seconds only bound the waiting; the rule itself is the two-second check on the
        // measured time below.
        QTRY_VERIFY_WITH_TIMEOUT(dialogs->last(QStringLiteral("error")) != nullptr, 10000);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        std::printf("stop during the SMS step: the window showed the end %.2f s later\n", took);
        QVERIFY2(took < 2.0, std::to_string(took).c_str());
        QCOMPARE(dialogs->last(QStringLiteral("error"))->text, QStringLiteral("Η διαδικασία διακόπηκε από τον χρήστη."));
        QVERIFY(!stop->isEnabled());
        // The browser stays open and is kept; its session answers again.
        const auto session = std::dynamic_pointer_cast<RemoteWebDriver>(window.driver());
        QVERIFY(session != nullptr);
        QVERIFY(process_running(session->browser_process_id()));
        QVERIFY(session->current_url().find("/certification/") != std::string::npos);
        QVERIFY(session_folders().empty());
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("close_browser_button"))->isEnabled());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("close_browser_button")), Qt::LeftButton);
        QVERIFY(window.driver() == nullptr);
        fs::remove_all(DOWNLOAD_DIRECTORY());
    }

    void closingTheWindowDuringARunEndsQuicklyAndLeavesNothing() {
        // The macro is a string literal that the compiler joins to the redirection. The helper's
        // standard error is dropped and its standard output is read here line by line.
        FILE* output = popen(PELORA_CLOSE_DURING_RUN_HELPER " 2>/dev/null", "r");
        QVERIFY(output != nullptr);
        std::vector<long> processes;
        std::vector<fs::path> sessions;
        bool closing = false;
        char line[4096];
        // closing is tested before the next read, so nothing is read after that line. If the
        // helper ends early, fgets returns null and the check after the loop fails.
        while (!closing && std::fgets(line, sizeof line, output) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.starts_with("driver ") || text.starts_with("browser ")) {
                // Takes the number after the first space: in "driver 4711" the space is at index
                // 6, so the text from index 7, "4711", is converted.
                processes.push_back(std::stol(text.substr(text.find(' ') + 1)));
            } else if (text.starts_with("session ")) {
                // The prefix with its space is 8 characters long, and everything after it is the
                // path, further spaces included.
                sessions.emplace_back(text.substr(8));
            } else if (text == "closing") {
                closing = true;
            } else {
                QFAIL(text.c_str());
            }
        }
        QVERIFY(closing);
        QVERIFY(processes.size() >= 2);  // the driver and its browser
        QCOMPARE(sessions.size(), std::size_t(1));
        // The clock starts once the helper has announced that it is closing, so the measured time
        // covers the close and not the run before it.
        const auto closed = std::chrono::steady_clock::now();
        // pclose waits for the helper to end and returns its status; zero means that it exited
        // normally with code 0.
        QCOMPARE(pclose(output), 0);
        const double seconds_to_exit =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
        QVERIFY2(seconds_to_exit < 10.0, std::to_string(seconds_to_exit).c_str());
        // Checked without waiting: the session folder has to be gone by the time the program has
        // exited, while the processes below are given some time.
        QVERIFY(!fs::exists(sessions.front()));
        // The driver's watchdog ends the driver and the browser after the program.
        QTRY_VERIFY_WITH_TIMEOUT(all_ended(processes), 20000);
    }
};

PELORA_QTEST_MAIN(CertificationRunE2eTest)
#include "certification_run_e2e_test.moc"
