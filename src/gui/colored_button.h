#pragma once
// The flat coloured action buttons of the window.
#include <QPushButton>

namespace pelora {

// White bold "Segoe UI" 9 text on `background` (`active_background` under the
// pointer and while pressed), grey #6B7280 text when disabled, no border, no
// focus ring, 12 × 5 pixels of inner padding and the hand cursor.
QPushButton* _colored_button(QWidget* parent, const QString& text, const QString& background,
                             const QString& active_background);

}  // namespace pelora
