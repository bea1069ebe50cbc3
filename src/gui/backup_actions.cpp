#include "gui/backup_actions.h"

#include <QPushButton>

namespace pelora {

BackupActions::BackupActions(QWidget* window) : QObject(window) {}

void BackupActions::build(QWidget* parent) {
    export_button_ = new QPushButton(QStringLiteral("Εξαγωγή αντιγράφου προφίλ…"), parent);
    export_button_->setObjectName(QStringLiteral("export_backup_button"));
    export_button_->setEnabled(false);
    import_button_ = new QPushButton(QStringLiteral("Εισαγωγή αντιγράφου προφίλ…"), parent);
    import_button_->setObjectName(QStringLiteral("import_backup_button"));
}

}  // namespace pelora
