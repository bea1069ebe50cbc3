// The two browser jobs side by side: the browsers they leave open, the
// controls while either runs, and a browser whose quit hangs.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/paths.h"
#include "fake_webdriver.h"
#include "gui/background_worker.h"
#include "gui/eparavolo_controls.h"
#include "gui/profile_panel.h"
#include "isolated_home.h"
#include "profile_fixtures.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

class FeeJob : public EParavoloJob {
public:
    FeeJob(std::function<EParavoloResult()> script) : script_(std::move(script)) {}
    EParavoloResult run() override { return script_(); }
    BrowserSessionPtr browser_session() const override { return nullptr; }

private:
    std::function<EParavoloResult()> script_;
};

// A window with a certification and a fee run that each end when the test says so.
struct TwoJobs {
    std::shared_ptr<const EncryptedProfileDatabase> database;
    std::unique_ptr<WindowHarness> h;
    std::atomic<bool> certification_may_end{false};
    std::atomic<bool> fee_may_end{false};
    std::shared_ptr<FakeBrowserSession> certification_browser = std::make_shared<FakeBrowserSession>();
    std::shared_ptr<FakeBrowserSession> fee_browser = std::make_shared<FakeBrowserSession>();

    TwoJobs() {
        seed_profiles(
            {make_profile({"Γ. Παπαδόπουλος", "user-g", "Παπαδόπουλος", "Γιώργος", "123456789", ""})});
        h = std::make_unique<WindowHarness>(
            nullptr, [this](EParavoloRequest) -> std::unique_ptr<EParavoloJob> {
                return std::make_unique<FeeJob>([this] {
                    while (!fee_may_end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return EParavoloResult{fee_browser, "Το e-Παράβολο εκδόθηκε.", std::nullopt, "pay_card"};
                });
            });
        h->script = [this](const CertificationRequest&, ScriptedJob& job) {
            job.open_browser(certification_browser);
            while (!certification_may_end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            AutomationResult result;
            result.driver = certification_browser;
            result.verified_pdf = DOWNLOAD_DIRECTORY() / "pelora_document.pdf";
            result.message = "ok";
            return result;
        };
        h->window->eparavolo_controls()->set_person_lookup([] {
            return EParavoloProfile{"Γ.", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"};
        });
        auto* profiles = h->child<QComboBox>("profile_combo");
        h->window->profile_panel()->_profile_selected(profiles->itemText(1));
        write_file(isolated_home() / "input.pdf", "%PDF-1.4\n");
        h->pdf_field()->setText(QString::fromStdString((isolated_home() / "input.pdf").string()));
        h->child<QCheckBox>("remember_credentials_check")->setChecked(false);
    }
    ~TwoJobs() {
        certification_may_end = true;
        fee_may_end = true;
        h.reset();
        QTRY_VERIFY(!background_workers_running());
        remove_window_database();
    }

    void start_both() {
        h->window->certification()->_start();
        h->dialogs->answers.push_back(ScriptedDialogs::typed(QString()));  // no fee code: the lists
        h->dialogs->answers.push_back(true);                               // confirmed
        h->window->eparavolo_controls()->_start_eparavolo();
        QVERIFY(h->window->certification_running());
        QVERIFY(h->window->eparavolo_controls()->running());
    }
    bool enabled(const char* name) const { return h->child<QWidget>(name)->isEnabled(); }
};

// The longest time between two turns of the event loop while `wait` runs it.
template <class Until>
qint64 longest_event_loop_gap(Until until, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    while (!until() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

}  // namespace

class BrowserJobsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void overlappingJobsKeepEveryBrowserOpenAndTheirControlsOff_data() {
        QTest::addColumn<bool>("certification_ends_first");
        QTest::newRow("certification ends first") << true;
        QTest::newRow("fee run ends first") << false;
    }
    void overlappingJobsKeepEveryBrowserOpenAndTheirControlsOff() {
        QFETCH(bool, certification_ends_first);
        TwoJobs jobs;
        jobs.start_both();
        WindowHarness& h = *jobs.h;

        // The first job ends; the other still runs.
        (certification_ends_first ? jobs.certification_may_end : jobs.fee_may_end) = true;
        QTRY_COMPARE(h.dialogs->shown.size(), std::size_t(3));  // the two fee questions and the first end
        QVERIFY(!jobs.enabled("browser_combo"));
        QVERIFY(!jobs.enabled("start_button"));
        QVERIFY(!jobs.enabled("close_browser_button"));
        // The document buttons follow the certification alone.
        QCOMPARE(jobs.enabled("declaration_button"), certification_ends_first);
        QCOMPARE(jobs.enabled("authorization_button"), certification_ends_first);
        h.window->profile_panel()->_toggle_credentials();  // a refresh changes none of it
        QVERIFY(!jobs.enabled("browser_combo"));
        QCOMPARE(jobs.enabled("declaration_button"), certification_ends_first);

        // The second job ends: its browser is the kept one, and the first stays open.
        (certification_ends_first ? jobs.fee_may_end : jobs.certification_may_end) = true;
        QTRY_VERIFY(!h.window->certification_running() && !h.window->eparavolo_controls()->running());
        QTRY_COMPARE(h.dialogs->shown.size(), std::size_t(4));
        const BrowserSessionPtr newest = certification_ends_first
                                             ? BrowserSessionPtr(jobs.fee_browser)
                                             : BrowserSessionPtr(jobs.certification_browser);
        FakeBrowserSession& replaced =
            certification_ends_first ? *jobs.certification_browser : *jobs.fee_browser;
        QCOMPARE(h.window->driver(), newest);
        for (const char* name :
             {"browser_combo", "start_button", "close_browser_button", "declaration_button"})
            QVERIFY2(jobs.enabled(name), name);

        // "Κλείσιμο browser" closes the newest only; the replaced one ends with the program.
        h.close_browser_button()->click();
        QTRY_COMPARE(static_cast<FakeBrowserSession&>(*newest).quits.load(), 1);
        QCOMPARE(replaced.quits.load(), 0);
        h.window->close();
        QTRY_COMPARE(replaced.quits.load(), 1);
    }

    void aJobWithoutABrowserLeavesTheKeptOneAlone() {
        TwoJobs jobs;
        WindowHarness& h = *jobs.h;
        auto kept = std::make_shared<FakeBrowserSession>();
        jobs.start_both();
        h.window->keep_driver(kept);  // a browser that an earlier run left open, as the fee run ends
        jobs.fee_browser = nullptr;
        jobs.fee_may_end = true;
        QTRY_VERIFY(!h.window->eparavolo_controls()->running());
        QTRY_COMPARE(h.dialogs->shown.size(), std::size_t(3));
        QCOMPARE(h.window->driver(), BrowserSessionPtr(kept));
        QCOMPARE(kept->quits.load(), 0);
    }

    // A browser whose driver never answers the end of the session: the quit
    // waits for the driver's limit, and the window goes on meanwhile.
    void aHungQuitLeavesTheEventLoopResponsive() {
        WindowHarness h;
        auto session = start_fake_session({{"hang", "/session/fake-session"}});
        h.window->keep_driver(session);
        QVERIFY(h.close_browser_button()->isEnabled());
        h.close_browser_button()->click();
        QVERIFY(!h.close_browser_button()->isEnabled());
        QVERIFY(h.window->driver() == nullptr);
        const qint64 gap = longest_event_loop_gap([] { return false; }, 1500);
        qInfo("longest event-loop gap while the quit hangs: %lld ms", static_cast<long long>(gap));
        QVERIFY2(gap < 500, qPrintable(QString::number(gap)));
        QVERIFY(closing_work_pending());
        // Ends the driver now instead of after its limit.
        session->end_processes_now(std::chrono::milliseconds(0));
        session.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!closing_work_pending(), 30000);
    }
};

PELORA_QTEST_MAIN(BrowserJobsTest)
#include "browser_jobs_test.moc"
