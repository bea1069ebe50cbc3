// Writes a picture of the main window to the PNG file named by the first
// argument, for the documentation: at 1100 × 680 (logical pixels) or at the
// size given as the second argument, such as 800x600. Run it under a display
// (Xvfb); scripts/capture-screenshots makes every picture of docs/images.
#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "gui/pelora_helper_app.h"
#include "isolated_home.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    QSize size(1100, 680);
    if (argc == 3) {
        const auto match =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(QString::fromLatin1(argv[2]));
        if (!match.hasMatch()) {
            std::fprintf(stderr, "size must look like 800x600\n");
            return 2;
        }
        size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    pelora::test::isolate_home();
    QApplication application(argc, argv);
    pelora::PeloraHelperApp window;
    window.show();
    int exit_code = 1;
    // After maximising was tried; without a window manager the window keeps the size given.
    QTimer::singleShot(1500, &window, [&] {
        window.showNormal();
        window.resize(size);
        QTimer::singleShot(500, &window, [&] {
            exit_code = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
            window.close();
        });
    });
    QApplication::exec();
    return exit_code;
}
