// Pictures of the window during a practice certification, each with one of the
// run's questions open, for the documentation. The run is the real one, in
// practice mode, with headless Chromium; the window and its dialogs are shown
// on the display (Xvfb) and the screen is saved while each question is open.
// scripts/practice-screenshots runs it:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/gui/capture_practice_run docs/images
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "browser_harness.h"
#include "certification_site.h"
#include "gui/choice_dialog.h"
#include "gui/practice_mode.h"
#include "isolated_home.h"
#include "scripted_dialogs.h"

using namespace pelora;
namespace fs = std::filesystem;

namespace {

// Runs one practice certification in the window and saves the screen as a PNG for each question
// and for the closing information box. main puts a CapturingDialogs object and the practice mode's
// services into the window, fills the form and clicks the start button. Each question then arrives
// at an override, which shows a real dialog through capture and returns the scripted answer of the
// base class. wait_ms keeps the event loop turning meanwhile, and main waits until an information
// or error dialog sets finished.
void wait_ms(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows each question as the product does (without blocking), saves the screen,
// then answers it from the script.
class CapturingDialogs : public test::ScriptedDialogs {
public:
    explicit CapturingDialogs(fs::path folder) : folder_(std::move(folder)) {}
    bool finished = false;

    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Ναι"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Όχι"));
        capture(box, "question");
        return ScriptedDialogs::ask_yes_no(parent, title, text);
    }
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial, bool masked) override {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        // The field shows this surname instead of the initial text, and main scripts the same one
        // as the typed answer, so picture and run agree.
        dialog.setTextValue(QStringLiteral("Κωνσταντίνου"));
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Άκυρο"));
        capture(dialog, "surname");
        return ScriptedDialogs::ask_text(parent, title, label, initial, masked);
    }
    std::optional<std::string> ask_choice(QWidget* parent, const QString& title, const QString& message,
                                          const std::vector<PromptOption>& options) override {
        ChoiceDialog dialog(parent, title, message, options);
        capture(dialog, "choice");
        return ScriptedDialogs::ask_choice(parent, title, message, options);
    }
    void information(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        capture(box, "result");
        ScriptedDialogs::information(parent, title, text);
        finished = true;
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        ScriptedDialogs::error(parent, title, text);
        // An error ends the wait in main just as a result does; main tells the two apart
        // afterwards by looking for a recorded error dialog.
        finished = true;
    }

private:
    void capture(QDialog& dialog, const char* name) {
        // Shown non-modally with show(), the dialog returns control at once; exec() would block
        // here until somebody pressed a button.
        dialog.setModal(false);
        dialog.show();
        // The nested event loop lets the dialog be laid out and painted before the grab. A plain
        // sleep would block this thread and leave the dialog undrawn.
        wait_ms(1200);
        // The counter is raised before use and shared by all kinds of dialog, so the numbers
        // follow the order of appearance: the first question becomes practice-1-question.png.
        const QString file = QString::fromStdString(
            (folder_ / ("practice-" + std::to_string(++count_) + "-" + name + ".png")).string());
        // Window 0 means the whole screen, so the main window behind the dialog is in the picture
        // too. A failed write is reported and the run goes on.
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        }
        dialog.hide();
    }

    fs::path folder_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Comes before the application and the practice mode are created, so both start with the
    // isolated home in place.
    test::isolate_home();
    QApplication application(argc, argv);
    const fs::path output = fs::absolute(argv[1]);
    PracticeMode mode;
    auto dialogs = std::make_shared<CapturingDialogs>(output);
    WindowServices services = mode.window_services();
    services.dialogs = dialogs;
    services.open_path = [](const fs::path&) {};
    services.run_settings->launch_settings = test::test_launch_settings();
    PeloraHelperApp window(std::move(services));
    mode.show_in(window);
    window.show();
    window.resize(1100, 680);
    window.move(90, 60);

    const fs::path pdf = mode.folder() / "lesson.pdf";
    test::write_file(pdf, test::read_file_bytes(test::certified_fixture_pdf()));
    window.set_chosen_pdf(QString::fromStdString(pdf.string()));
    window.findChild<QComboBox*>(QStringLiteral("browser_combo"))->setCurrentText(QStringLiteral("Chrome"));
    window.findChild<QCheckBox*>(QStringLiteral("practice_autofill_check"))->setChecked(true);
    // Taken in the order the run asks: the yes/no question, the kind of declaration, then the
    // surname.
    dialogs->answers = {true, std::optional<std::string>("theory"),
                        test::ScriptedDialogs::typed(QStringLiteral("Κωνσταντίνου"))};
    wait_ms(1500);
    window.findChild<QPushButton*>(QStringLiteral("start_button"))->click();
    // Looks once a second, for at most 300 rounds of 1000 ms, about five minutes. Waiting through
    // wait_ms lets the window handle the run's events.
    for (int waited = 0; !dialogs->finished && waited < 300; ++waited) wait_ms(1000);
    window.close();
    // Success needs a closing dialog and no error, so running out of time also returns 1.
    return dialogs->finished && dialogs->last(QStringLiteral("error")) == nullptr ? 0 : 1;
}
