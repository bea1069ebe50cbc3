#include <QApplication>
#include <memory>

#include "app/product_config.h"
#include "gui/background_worker.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_error_text.h"
#include "gui/qt_dialog_service.h"

// The program reads no command line: the toolkit gets only the program's name.
int main() {
    int argc = 1;
    char name[] = "pelora";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    std::unique_ptr<pelora::PeloraHelperApp> window;
    try {
        window = std::make_unique<pelora::PeloraHelperApp>();
    } catch (const std::exception& failure) {
        // Only the profile database can stop the window from being built.
        pelora::QtDialogService().error(nullptr, QString::fromStdString(pelora::window_title()),
                                        QString::fromStdString(pelora::start_failure_text(failure)));
        return 1;
    }
    window->show();
    return pelora::end_program(QApplication::exec());
}
