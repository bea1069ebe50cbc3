// Not a test: practice mode as `pelora --practice` runs it, stopped from outside
// during a certification. It starts a run of the sample document in headless
// Chromium, waits until the run waits for the SMS code, prints its process id,
// practice folder, driver and browser, and then runs the event loop and ends as
// main() does. The window test sends it SIGTERM and checks what is left.
// HOME and TMPDIR come from the test.
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "browser_harness.h"
#include "certification_site.h"
#include "gui/background_worker.h"
#include "gui/certification_controls.h"
#include "gui/practice_mode.h"
#include "gui/shutdown_signals.h"
#include "scripted_dialogs.h"

namespace {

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
    const ShutdownSignals shutdown_signals;
    auto mode = std::make_unique<PracticeMode>();
    WindowServices services = mode->window_services();
    services.dialogs = std::make_shared<test::ScriptedDialogs>();
    services.open_path = [](const std::filesystem::path&) {};
    services.run_settings->timeouts = test::run_timeouts();
    services.run_settings->timeouts.otp = seconds(120);
    services.run_settings->launch_settings = test::test_launch_settings();
    auto window = std::make_unique<PeloraHelperApp>(std::move(services));
    mode->show_in(*window);
    window->show();
    window->findChild<QComboBox*>(QStringLiteral("browser_combo"))->setCurrentText(QStringLiteral("Chrome"));
    window->certification()->_start();

    const QString waiting = QStringLiteral("Αναμονή ολοκλήρωσης του SMS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!window->status_text().startsWith(waiting) && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!window->status_text().startsWith(waiting)) {
        std::printf("failed %s\n", window->status_text().toStdString().c_str());
        return 1;
    }
    std::printf("pid %ld\nfolder %s\n", static_cast<long>(getpid()), mode->folder().c_str());
    for (const long child : test::live_children(getpid())) {
        if (command_name(child) != "chromedriver") continue;
        std::printf("driver %ld\n", child);
        for (const long grandchild : test::live_children(child)) std::printf("browser %ld\n", grandchild);
    }
    std::printf("waiting\n");
    std::fflush(stdout);
    // As main() ends: the window goes before the practice mode.
    return end_program(QApplication::exec());
}
