#include "gui/colored_button.h"

namespace pelora {

QPushButton* _colored_button(QWidget* parent, const QString& text, const QString& background,
                             const QString& active_background) {
    auto* button = new QPushButton(text, parent);
    button->setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // A 2 pixel frame in the face's own colour (the face is painted under it)
    // leaves room for the focus and disabled frames without a change of size:
    // with the padding it keeps the text 12 × 5 pixels from the edge.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: #FFFFFF; border: 2px solid %1;"
                       " outline: none; padding: 3px 10px; }"
                       "QPushButton:hover, QPushButton:pressed { background-color: %2; border-color: %2; }"
                       "QPushButton:focus { border: 2px dotted #FFFFFF; }"
                       "QPushButton:disabled { background-color: %3; color: %4; border: 2px solid #D1D5DB; }")
            .arg(background, active_background, QString::fromLatin1(DISABLED_BUTTON_FACE),
                 QString::fromLatin1(DISABLED_BUTTON_TEXT)));
    return button;
}

}  // namespace pelora
