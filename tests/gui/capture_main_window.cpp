// Writes a picture of the main window to the PNG file named by the first
// argument, for the documentation: at 1100 × 680 (logical pixels) or at the
// size given as the second argument, such as 800x600. Further switches:
//   --dark                    the Fusion style with a dark palette
//   --show=declaration        the declaration dialog, partly filled, instead of the window
//   --show=authorization      the authorization dialog, partly filled
//   --show=help               the help window
// Run it under a display (Xvfb); scripts/capture-screenshots makes every picture of docs/images.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <string>

#include "gui/authorization_dialog.h"
#include "gui/declaration_dialog.h"
#include "gui/document_help_window.h"
#include "gui/pelora_helper_app.h"
#include "gui/qt_dialog_service.h"
#include "isolated_home.h"

namespace {

QPalette dark_palette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xee, 0xee, 0xee);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xc0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x7a, 0xb7, 0xff));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

}  // namespace

int main(int argc, char** argv) {
    QSize size(1100, 680);
    QString output;
    QString show;
    bool dark = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const auto match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(argument);
        if (argument == QStringLiteral("--dark")) {
            dark = true;
        } else if (argument.startsWith(QStringLiteral("--show="))) {
            show = argument.mid(7);
        } else if (match.hasMatch()) {
            size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        } else if (output.isEmpty()) {
            output = argument;
        } else {
            std::fprintf(
                stderr,
                "usage: %s OUTPUT.png [WIDTHxHEIGHT] [--dark] [--show=declaration|authorization|help]\n",
                argv[0]);
            return 2;
        }
    }
    if (output.isEmpty()) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [WIDTHxHEIGHT] [--dark] [--show=...]\n", argv[0]);
        return 2;
    }
    pelora::test::isolate_home();
    QApplication application(argc, argv);
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark_palette());
    }
    pelora::PeloraHelperApp window;
    window.show();
    int exit_code = 1;
    pelora::QtDialogService dialogs;
    QWidget* shown = &window;
    if (show == QStringLiteral("declaration")) {
        auto* dialog = new pelora::DeclarationDialog(&window, dialogs);
        dialog->recipient_field()->setText(QStringLiteral("Δήμο Λαρισαίων"));
        dialog->statement_field()->setPlainText(QStringLiteral(
            "Τα στοιχεία που δηλώνω στην αίτησή μου για την έκδοση άδειας οδήγησης είναι αληθή."));
        shown = dialog;
    } else if (show == QStringLiteral("authorization")) {
        shown = new pelora::AuthorizationDialog(&window, dialogs);
    } else if (show == QStringLiteral("help")) {
        auto* help = new pelora::DocumentHelpWindow(&window);
        help->place_over(&window);
        shown = help;
    }
    // After maximising was tried; without a window manager the window keeps the size given.
    QTimer::singleShot(1500, &window, [&] {
        window.showNormal();
        window.resize(size);
        if (shown != &window) shown->show();
        QTimer::singleShot(700, &window, [&] {
            exit_code = shown->grab().save(output, "PNG") ? 0 : 1;
            if (shown != &window) shown->close();
            window.close();
        });
    });
    QApplication::exec();
    return exit_code;
}
