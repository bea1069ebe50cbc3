#pragma once
// The multi-line text box of the document dialogs: word wrap, Tab moves on.
class QPlainTextEdit;
class QWidget;

namespace pelora {

// A box `columns` characters wide and `lines` lines high that grows both ways.
QPlainTextEdit* make_document_text_box(QWidget* parent, int columns, int lines);

}  // namespace pelora
