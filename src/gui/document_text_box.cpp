/*
 * Makes a plain-text box whose minimum size is worked out from its own font, so it holds the
 * requested columns and lines.
 */
#include "gui/document_text_box.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace pelora {

QPlainTextEdit* make_document_text_box(QWidget* parent, int columns, int lines) {
    auto* box = new QPlainTextEdit(parent);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setTabChangesFocus(true);
    const QFontMetrics metrics(box->font());
    // Border and document margin count on both sides: a border of 1 and a margin of 4 add 2 + 8 =
    // 10 pixels.
    const int frame = 2 * box->frameWidth() + static_cast<int>(2 * box->document()->documentMargin());
    box->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * columns + frame,
                        metrics.lineSpacing() * lines + frame);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return box;
}

}  // namespace pelora
