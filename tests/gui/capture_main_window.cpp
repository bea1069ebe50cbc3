// Writes a picture of the main window at 1100 × 680 to the PNG file named by the
// first argument, for the documentation. Run it under a display (Xvfb):
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/gui/capture_main_window docs/images/main_window.png
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "gui/pelora_helper_app.h"
#include "isolated_home.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    pelora::test::isolate_home();
    QApplication application(argc, argv);
    pelora::PeloraHelperApp window;
    window.show();
    int exit_code = 1;
    // After maximising was tried; without a window manager the window keeps 1100 × 680.
    QTimer::singleShot(1500, &window, [&] {
        window.showNormal();
        window.resize(1100, 680);
        QTimer::singleShot(500, &window, [&] {
            exit_code = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
            window.close();
        });
    });
    QApplication::exec();
    return exit_code;
}
