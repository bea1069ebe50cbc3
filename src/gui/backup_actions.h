#pragma once
// The export and import buttons of password-protected profile backups. The
// backup jobs are not part of this build yet; export starts disabled, since
// there is no stored profile to export.
#include <QObject>

class QPushButton;
class QWidget;

namespace pelora {

class BackupActions : public QObject {
    Q_OBJECT
public:
    explicit BackupActions(QWidget* window);

    void build(QWidget* parent);
    QPushButton* export_button() const { return export_button_; }
    QPushButton* import_button() const { return import_button_; }

private:
    QPushButton* export_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
};

}  // namespace pelora
