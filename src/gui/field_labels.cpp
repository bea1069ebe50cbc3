#include "gui/field_labels.h"

#include <QLabel>

namespace pelora {

void name_field_by(QLabel* caption, QWidget* field) {
    caption->setBuddy(field);
    QString name = caption->text();
    name.remove(QLatin1Char('&'));  // a mnemonic marker is not read out
    field->setAccessibleName(name.trimmed());
}

}  // namespace pelora
