// A whole run from the certification button to the candidate's record: the
// certification on the fixture service, then the upload on the fixture portal
// (another server, as the portal is another host), all through the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "app/paths.h"
#include "certification_site.h"
#include "gui/certification_controls.h"
#include "gui/pelora_helper_app.h"
#include "isolated_home.h"
#include "portal_fixture.h"
#include "qtest_isolated_main.h"
#include "scripted_dialogs.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

// Takes one PDF through certification and upload in a single run of the window, with two local
// servers standing for the two hosts. The run's settings come from the certification site, with
// the portal's address put in, and the scripted dialogs answer the three questions on the way.
// When a closing dialog appears, the test checks what the window said and logged, then reads the
// portal's record through the browser that the window kept. That browser must stay open until the
// record has been read.
class CertificationUploadE2eTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void certifiedPdfIsUploadedToTheChosenCandidate() {
        CertificationSite site;
        site.set_scenario("steps=1&save=link&user=user1&pass=secret1");
        FixtureServer portal;
        CertificationRunSettings settings = run_settings(site);
        // Replaces the portal's address alone; the other endpoints still point at the
        // certification site.
        settings.endpoints.driving_school = portal.endpoints().driving_school;

        auto dialogs = std::make_shared<ScriptedDialogs>();
        // In the order of the questions: upload or not, the kind of declaration, and the surname
        // to confirm. The record below must then hold candidate 1003 and the type for practical
        // lessons.
        dialogs->answers = {true, std::optional<std::string>("practice"),
                            ScriptedDialogs::typed(QStringLiteral("Κωνσταντίνου"))};
        WindowServices services;
        services.dialogs = dialogs;
        services.open_path = [](const fs::path&) {};
        services.run_settings = settings;
        PeloraHelperApp window(std::move(services));

        const fs::path pdf = isolated_home() / "input" / "lesson.pdf";
        write_file(pdf, read_file_bytes(certified_fixture_pdf()));
        window.findChild<QLineEdit*>(QStringLiteral("pdf_field"))
            ->setText(QString::fromStdString(pdf.string()));
        window.findChild<QComboBox*>(QStringLiteral("browser_combo"))
            ->setCurrentText(QStringLiteral("Chrome"));
        window.findChild<QCheckBox*>(QStringLiteral("remember_credentials_check"))->setChecked(false);
        window.findChild<QLineEdit*>(QStringLiteral("username_field"))->setText(QStringLiteral("user1"));
        window.findChild<QLineEdit*>(QStringLiteral("password_field"))->setText(QStringLiteral("secret1"));
        window.certification()->_start();

        // An error dialog ends the wait as well, so a failed run shows its own message at once and
        // not a bare timeout after 180 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(dialogs->last(QStringLiteral("information")) != nullptr ||
                                     dialogs->last(QStringLiteral("error")) != nullptr,
                                 180000);
        // The message is built before the check, so it must not touch a missing dialog.
        const ShownDialog* error = dialogs->last(QStringLiteral("error"));
        QVERIFY2(error == nullptr, qPrintable(error ? error->text : QString()));
        const fs::path filed = DOWNLOAD_DIRECTORY() / "pelora_document.pdf";
        QCOMPARE(dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Το ψηφιακά βεβαιωμένο PDF αποθηκεύτηκε και μεταφορτώθηκε επιτυχώς στον "
                                "μαθητή.\n\nΑρχείο:\n") +
                     QString::fromStdString(filed.string()));
        QCOMPARE(dialogs->last(QStringLiteral("text"))->title, QStringLiteral("Επιβεβαίωση επωνύμου"));
        QVERIFY(window.log_text().contains(QStringLiteral("• Η μεταφόρτωση στον μαθητή ολοκληρώθηκε.")));
        QVERIFY(!window.log_text().contains(QStringLiteral("secret1")));

        // The kept browser shows the record; the portal saw the upload.
        const auto browser = std::dynamic_pointer_cast<WebDriver>(window.driver());
        // The cast gives null if the window kept no browser or one that is not a WebDriver, and
        // the record could not be read then.
        QVERIFY(browser != nullptr);
        const nlohmann::json uploads = portal_record(*browser)["uploads"];
        // Exactly one upload: a second submission of the same file would fail here.
        QCOMPARE(uploads.size(), std::size_t(1));
        QCOMPARE(uploads[0]["candidate"].get<std::string>(), std::string("1003"));
        QCOMPARE(uploads[0]["name"].get<std::string>(), std::string("pelora_document.pdf"));
        QCOMPARE(uploads[0]["type"].get<std::string>(),
                 std::string("Βεβαίωση παρακολούθησης πρακτικών μαθημάτων επιβατικού"));
        // Compared with the size of the file on disk, so an upload that was cut short would be
        // noticed.
        QCOMPARE(uploads[0]["size"].get<std::uintmax_t>(), fs::file_size(filed));
        // Quit directly through the session, since the window is given no close event in this
        // test.
        browser->quit();
        fs::remove_all(DOWNLOAD_DIRECTORY());
    }
};

PELORA_QTEST_MAIN(CertificationUploadE2eTest)
#include "certification_upload_e2e_test.moc"
