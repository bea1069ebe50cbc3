#include <QApplication>

#include "gui/background_worker.h"
#include "gui/pelora_helper_app.h"

// The program reads no command line: the toolkit gets only the program's name.
int main() {
    int argc = 1;
    char name[] = "pelora";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    pelora::PeloraHelperApp window;
    window.show();
    return pelora::end_program(QApplication::exec());
}
