// Where the two passwords may not show up. With a known TAXISnet password and
// a known backup password, the window runs a certification with automatic
// sign-in on the fixture service in headless Chromium (remembering the
// credentials: a profile save), then an export and an import of a backup.
// Then everything the program wrote or showed is searched for both passwords,
// as UTF-8 and as UTF-16: the log, every status line, the data, download,
// configuration and temporary folders, the run's own download folder while it
// exists, and standard output and error. The database and the backup hold
// them sealed, so no file may hold them in the clear.
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <set>

#include "app/paths.h"
#include "certification_site.h"
#include "gui/certification_controls.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_panel.h"
#include "isolated_home.h"
#include "qtest_isolated_main.h"
#include "scripted_dialogs.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

const std::string TAXISNET_PASSWORD = "Taxis-Secret-83417-q";
const std::string BACKUP_PASSWORD = "Backup-Secret-29561-zz";
constexpr int LIMIT_MS = 240000;  // a real browser and scrypt, under the sanitizers, on a loaded machine

std::string utf16le(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) wide += {c, '\0'};
    return wide;
}

// Each password as UTF-8 and as UTF-16 (both byte orders).
std::vector<std::pair<std::string, std::string>> needles() {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [name, password] :
         {std::pair{"TAXISnet", TAXISNET_PASSWORD}, {"backup", BACKUP_PASSWORD}}) {
        all.emplace_back(std::string(name) + " UTF-8", password);
        all.emplace_back(std::string(name) + " UTF-16LE", utf16le(password));
        all.emplace_back(std::string(name) + " UTF-16BE",
                         '\0' + utf16le(password).substr(0, password.size() * 2 - 1));
    }
    return all;
}

// "<where>: <which>" for every needle in `text`.
void search(const std::string& where, const std::string& text, std::set<std::string>& found) {
    for (const auto& [which, needle] : needles())
        if (text.find(needle) != std::string::npos) found.insert(where + ": " + which);
}

void search_folder(const fs::path& folder, std::set<std::string>& found) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) search(it->path().string(), read_file_bytes(it->path()), found);
    }
}

// Standard output and error into files for as long as it lives.
class CapturedOutput {
public:
    explicit CapturedOutput(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        for (int fd : {1, 2}) {
            fflush(nullptr);
            saved_[fd - 1] = ::dup(fd);
            const int file =
                ::open((folder / std::to_string(fd)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, fd);
            ::close(file);
        }
    }
    ~CapturedOutput() { restore(); }
    void restore() {
        fflush(nullptr);
        for (int fd : {1, 2}) {
            if (saved_[fd - 1] < 0) continue;
            ::dup2(saved_[fd - 1], fd);
            ::close(saved_[fd - 1]);
            saved_[fd - 1] = -1;
        }
    }
    std::string output(int fd) const { return read_file_bytes(folder_ / std::to_string(fd)); }

private:
    fs::path folder_;
    int saved_[2] = {-1, -1};
};

}  // namespace

class SecretTracesE2eTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noPasswordIsLeftInTheClearAnywhere() {
        const fs::path temporary = isolated_home() / "tmp";
        fs::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
        CapturedOutput captured(isolated_home() / "captured");
        std::set<std::string> found;

        CertificationSite site;
        site.set_scenario("steps=1&save=link&user=office1&pass=" + TAXISNET_PASSWORD);
        auto dialogs = std::make_shared<ScriptedDialogs>();
        // The name of the remembered profile, then no upload to a candidate.
        dialogs->answers = {ScriptedDialogs::typed(QStringLiteral("Γραφείο Αθηνών")), false};
        WindowServices services;
        services.dialogs = dialogs;
        services.open_path = [](const fs::path&) {};
        services.run_settings = run_settings(site);
        auto window = std::make_unique<PeloraHelperApp>(std::move(services));

        // Every status line, and the run's own download folder while it exists.
        std::set<QString> statuses;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            statuses.insert(window->status_text());
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(DOWNLOAD_DIRECTORY(), error))
                if (entry.path().filename().string().starts_with(".pelora-session-"))
                    search_folder(entry.path(), found);
        });
        watch.start(20);

        const fs::path pdf = isolated_home() / "input" / "lesson.pdf";
        write_file(pdf, read_file_bytes(certified_fixture_pdf()));
        window->findChild<QLineEdit*>(QStringLiteral("pdf_field"))
            ->setText(QString::fromStdString(pdf.string()));
        window->findChild<QComboBox*>(QStringLiteral("browser_combo"))
            ->setCurrentText(QStringLiteral("Chrome"));
        window->findChild<QCheckBox*>(QStringLiteral("remember_credentials_check"))->setChecked(true);
        window->findChild<QLineEdit*>(QStringLiteral("username_field"))->setText(QStringLiteral("office1"));
        window->findChild<QLineEdit*>(QStringLiteral("password_field"))
            ->setText(QString::fromStdString(TAXISNET_PASSWORD));
        window->certification()->_start();
        QTRY_VERIFY_WITH_TIMEOUT(dialogs->last(QStringLiteral("information")) != nullptr ||
                                     dialogs->last(QStringLiteral("error")) != nullptr,
                                 LIMIT_MS);
        const ShownDialog* error = dialogs->last(QStringLiteral("error"));
        QVERIFY2(error == nullptr, qPrintable(error ? error->text : QString()));
        QVERIFY(fs::exists(DOWNLOAD_DIRECTORY() / "pelora_document.pdf"));
        // The kept browser's folder (driver log, browser profile) is still there.
        search_folder(temporary, found);

        // The remembered profile goes out to a backup and comes back in.
        const fs::path backup = isolated_home() / "backups" / "office.tqprofilebackup";
        dialogs->answers.push_back(ScriptedDialogs::typed(QString::fromStdString(BACKUP_PASSWORD)));
        dialogs->answers.push_back(ScriptedDialogs::typed(QString::fromStdString(BACKUP_PASSWORD)));
        dialogs->answers.push_back(QString::fromStdString(backup.string()));
        window->findChild<QPushButton*>(QStringLiteral("export_backup_button"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->profile_panel()->database_busy(), LIMIT_MS);
        QVERIFY2(fs::exists(backup), qPrintable(window->log_text()));
        dialogs->answers.push_back(QString::fromStdString(backup.string()));
        dialogs->answers.push_back(ScriptedDialogs::typed(QString::fromStdString(BACKUP_PASSWORD)));
        dialogs->answers.push_back(YesNoCancel::no);  // replace: the profile is written again
        window->findChild<QPushButton*>(QStringLiteral("import_backup_button"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->profile_panel()->database_busy(), LIMIT_MS);
        QCOMPARE(dialogs->last(QStringLiteral("information"))->text, QStringLiteral("Εισήχθησαν 1 προφίλ."));

        watch.stop();
        search(std::string("log"), window->log_text().toStdString(), found);
        for (const auto& status : statuses) search("status line", status.toStdString(), found);
        for (const auto& dialog : dialogs->shown)
            search("dialog", (dialog.title + dialog.text + dialog.extra).toStdString(), found);
        search_folder(temporary, found);
        if (const auto browser = window->driver()) browser->quit();
        window.reset();
        search_folder(DATA_DIRECTORY(), found);
        search_folder(DOWNLOAD_DIRECTORY(), found);
        search_folder(isolated_home() / ".config", found);
        search_folder(temporary, found);
        captured.restore();
        search("standard output", captured.output(1), found);
        search("standard error", captured.output(2), found);

        std::string report;
        for (const auto& place : found) report += place + "\n";
        QVERIFY2(found.empty(), report.c_str());
        fs::remove_all(DOWNLOAD_DIRECTORY());
    }
};

PELORA_QTEST_MAIN(SecretTracesE2eTest)
#include "secret_traces_e2e_test.moc"
