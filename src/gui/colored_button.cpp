#include "gui/colored_button.h"

namespace pelora {

QPushButton* _colored_button(QWidget* parent, const QString& text, const QString& background,
                             const QString& active_background) {
    auto* button = new QPushButton(text, parent);
    button->setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #FFFFFF; border: none;"
                                         " outline: none; padding: 5px 12px; }"
                                         "QPushButton:hover, QPushButton:pressed { background-color: %2; }"
                                         "QPushButton:disabled { color: #6B7280; }")
                              .arg(background, active_background));
    return button;
}

}  // namespace pelora
