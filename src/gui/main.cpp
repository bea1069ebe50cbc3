#include <QApplication>
#include <memory>

#include "app/product_config.h"
#include "gui/background_worker.h"
#include "gui/pelora_helper_app.h"
#include "gui/practice_mode.h"
#include "gui/profile_error_text.h"
#include "gui/qt_dialog_service.h"
#include "gui/shutdown_signals.h"
#include "gui/single_instance.h"
#include "platform/allocator_tuning.h"

// The program reads one switch, --practice, and nothing else: the toolkit gets
// only the program's name.
int main(int argc, char* argv[]) {
    pelora::merge_freed_memory_at_once();
    const bool practice = pelora::practice_requested(argc, argv);
    int qt_argc = 1;
    char name[] = "pelora";
    char* qt_argv[] = {name, nullptr};
    QApplication application(qt_argc, qt_argv);
    // One program per user on the real profile database: a second start brings
    // the first one's window to the front instead.
    pelora::SingleInstance instance;
    if (!practice && instance.hand_over_to_running()) return 0;
    // Ctrl+C, kill or a closed terminal end the program as closing its window does.
    const pelora::ShutdownSignals shutdown_signals;
    std::unique_ptr<pelora::PracticeMode> practice_mode;
    std::unique_ptr<pelora::PeloraHelperApp> window;
    if (practice) {
        try {
            practice_mode = std::make_unique<pelora::PracticeMode>();
        } catch (const std::exception&) {
            pelora::QtDialogService().error(
                nullptr, pelora::practice_window_title(),
                QStringLiteral("Η λειτουργία εξάσκησης δεν μπορεί να ξεκινήσει: ο "
                               "προσωρινός φάκελος ή οι τοπικές υπηρεσίες της δεν "
                               "δημιουργήθηκαν."));
            return 1;
        }
    }
    try {
        window = std::make_unique<pelora::PeloraHelperApp>(practice_mode ? practice_mode->window_services()
                                                                         : pelora::WindowServices{});
        if (practice_mode) practice_mode->show_in(*window);
    } catch (const std::exception& failure) {
        // Only the profile database can stop the window from being built.
        pelora::QtDialogService().error(nullptr, QString::fromStdString(pelora::window_title()),
                                        QString::fromStdString(pelora::start_failure_text(failure)));
        return 1;
    }
    instance.on_activation_requested([&window] {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
    window->show();
    // The window goes before the practice mode, which removes the practice folder.
    return pelora::end_program(QApplication::exec());
}
