/*
 * Picks text colours by measured contrast. The style function reads the widget's palette, tries
 * the wanted colour against the window background and otherwise blends the text colour towards
 * that background.
 */
#include "gui/readable_colour.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pelora {

namespace {

constexpr double MIN_CONTRAST = 4.5;

double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// share_of_to runs from 0 (from) to 1 (to). Alpha is not carried over, so the result is opaque.
QColor mix(const QColor& from, const QColor& to, double share_of_to) {
    const auto blend = [&](float a, float b) { return a + (b - a) * static_cast<float>(share_of_to); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()));
}

}  // namespace

double contrast_ratio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable_colour(const QColor& wanted, const QColor& background, const QColor& text) {
    // Mid grey (128, 128, 128) on white reaches about 3.9 and gives way. With black text the first
    // blend, 35% white, reaches about 7 and is taken.
    if (contrast_ratio(wanted, background) >= MIN_CONTRAST) return wanted;
    // As muted as still reads: the text colour, drawn towards the background.
    for (double share = 0.35; share > 0.0; share -= 0.05) {
        const QColor candidate = mix(text, background, share);
        if (contrast_ratio(candidate, background) >= MIN_CONTRAST) return candidate;
    }
    // The last resort is the plain text colour, whatever its contrast.
    return text;
}

QString readable_colour_style(const QWidget* widget, const QColor& wanted) {
    // The palette is read once; after a palette change the style must be computed again.
    const QPalette& palette = widget->palette();
    const QColor colour =
        readable_colour(wanted, palette.color(QPalette::Window), palette.color(QPalette::WindowText));
    return QStringLiteral("color: %1;").arg(colour.name());
}

}  // namespace pelora
