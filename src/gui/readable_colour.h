#pragma once
// The window's few coloured texts (grey notes, the dark blue total line, the
// green heading) keep their colour where it reads well and give way to the
// palette where it does not, as on a dark palette.
#include <QColor>
#include <QString>

class QWidget;

namespace pelora {

// The contrast ratio of two colours (1 to 21), as the web's accessibility guidelines define it.
double contrast_ratio(const QColor& first, const QColor& second);

// `wanted` when it has a contrast of at least 4.5 to `background`; otherwise a
// colour between `text` and `background` that has.
QColor readable_colour(const QColor& wanted, const QColor& background, const QColor& text);

// The style sheet "color: …;" for `wanted` on `widget`'s window background.
QString readable_colour_style(const QWidget* widget, const QColor& wanted);

}  // namespace pelora
