#pragma once
// The flat coloured action buttons of the window.
#include <QPushButton>

namespace pelora {

// White bold "Segoe UI" 9 text on `background` (`active_background` under the
// pointer and while pressed), no border, 12 × 5 pixels of inner padding and
// the hand cursor. With the keyboard focus a white dotted frame is drawn inside
// the face, which keeps its colours. A disabled one is drawn pale with a grey
// frame and grey #6B7280 text, so it neither looks active nor becomes unreadable.
QPushButton* _colored_button(QWidget* parent, const QString& text, const QString& background,
                             const QString& active_background);

// The face and text colours of a disabled coloured button.
inline constexpr const char* DISABLED_BUTTON_FACE = "#F9FAFB";
inline constexpr const char* DISABLED_BUTTON_TEXT = "#6B7280";

}  // namespace pelora
