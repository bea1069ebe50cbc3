#pragma once
// Captions that name their fields: the caption becomes the field's buddy (its
// mnemonic and a click lead to the field) and the field's accessible name, so
// a screen reader announces "Χρήστης" rather than an unnamed edit, and a list
// by its purpose rather than only by its current entry.
class QLabel;
class QWidget;

namespace pelora {

void name_field_by(QLabel* caption, QWidget* field);

}  // namespace pelora
