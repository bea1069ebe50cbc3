// Not a test: the program as a user ends it during a run. It starts a real run
// against the fixture service (waiting for a sign-in by hand that never comes),
// prints the driver, the browser and the session folder it started, closes the
// window and ends the way the product's main() ends. The window test checks that
// it ends quickly and leaves nothing behind.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/paths.h"
#include "browser_harness.h"
#include "certification_site.h"
#include "gui/background_worker.h"
#include "gui/certification_controls.h"
#include "gui/dialog_service.h"
#include "gui/pelora_helper_app.h"
#include "isolated_home.h"

namespace {
namespace fs = std::filesystem;

// No dialog may block this program: anything shown is printed and answered with
// no, except the question whether to close during the run.
class PrintedDialogs : public pelora::DialogService {
public:
    void information(QWidget*, const QString& title, const QString& text) override { print(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { print(title, text); }
    void error(QWidget*, const QString& title, const QString& text) override { print(title, text); }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        print(title, text);
        return title == QStringLiteral("Κλείσιμο εφαρμογής");
    }
    pelora::YesNoCancel ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override {
        print(title, text);
        return pelora::YesNoCancel::cancel;
    }
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label, const QString&,
                                    bool) override {
        print(title, label);
        return std::nullopt;
    }
    QString open_file(QWidget*, const QString& title, const QString&, const QStringList&) override {
        print(title, {});
        return {};
    }
    QString save_file(QWidget*, const QString& title, const QString&, const QStringList&,
                      const QString&) override {
        print(title, {});
        return {};
    }
    std::optional<std::string> ask_choice(QWidget*, const QString& title, const QString& message,
                                          const std::vector<pelora::PromptOption>&) override {
        print(title, message);
        return std::nullopt;
    }
    std::optional<pelora::EditedProfile> edit_profile(QWidget*, const QString& title,
                                                      const pelora::CredentialProfile*,
                                                      pelora::ProfileEditorTab) override {
        print(title, {});
        return std::nullopt;
    }
    std::optional<pelora::DeclarationValues> ask_declaration(QWidget*) override { return std::nullopt; }
    std::optional<pelora::AuthorizationValues> ask_authorization(QWidget*) override { return std::nullopt; }

private:
    static void print(const QString& title, const QString& text) {
        std::printf("dialog %s: %s\n", title.toStdString().c_str(), text.toStdString().c_str());
        std::fflush(stdout);
    }
};

std::string command_name(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pelora;
    QApplication application(argc, argv);
    test::CertificationSite site;
    site.set_scenario("steps=0");
    CertificationRunSettings settings = test::run_settings(site);
    settings.timeouts.manual_login = seconds(120);
    WindowServices services;
    services.dialogs = std::make_shared<PrintedDialogs>();
    services.open_path = [](const fs::path&) {};
    services.run_settings = settings;
    auto* window = new PeloraHelperApp(std::move(services));
    window->show();

    const fs::path pdf = home_directory() / "close-helper" / "document.pdf";
    test::write_file(pdf, test::read_file_bytes(test::certified_fixture_pdf()));
    window->findChild<QLineEdit*>(QStringLiteral("pdf_field"))->setText(QString::fromStdString(pdf.string()));
    window->findChild<QComboBox*>(QStringLiteral("browser_combo"))->setCurrentText(QStringLiteral("Chrome"));
    window->findChild<QCheckBox*>(QStringLiteral("fill_credentials_check"))->setChecked(false);
    window->certification()->_start();

    // The last status line before the run waits for the sign-in by hand.
    const QString waiting = QStringLiteral("Αναμονή για την εξουσιοδότηση Taxisnet…");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (window->status_text() != waiting && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window->status_text() != waiting) {
        std::printf("failed %s\n", window->status_text().toStdString().c_str());
        return 1;
    }
    for (const long child : test::live_children(getpid())) {
        if (command_name(child) != "chromedriver") continue;
        std::printf("driver %ld\n", child);
        for (const long grandchild : test::live_children(child)) std::printf("browser %ld\n", grandchild);
    }
    for (const auto& entry : fs::directory_iterator(DOWNLOAD_DIRECTORY())) {
        if (entry.path().filename().string().starts_with(".pelora-session-")) {
            std::printf("session %s\n", entry.path().c_str());
        }
    }
    std::printf("closing\n");
    std::fflush(stdout);
    window->close();
    return end_program(0);  // as main() does once the event loop has returned
}
