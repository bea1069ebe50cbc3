#include "gui/pelora_helper_app.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

#include "app/product_config.h"

namespace pelora {

PeloraHelperApp::PeloraHelperApp(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromStdString(window_title()));
    setMinimumSize(640, 480);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    auto* header = new QLabel(QString::fromUtf8(HEADER_TITLE), content);
    header->setObjectName(QStringLiteral("header_title"));
    QFont font(QStringLiteral("Segoe UI"), 20, QFont::Bold);
    header->setFont(font);
    layout->addWidget(header);
    layout->addStretch(1);
    setCentralWidget(content);
}

}  // namespace pelora
