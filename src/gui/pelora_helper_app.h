#pragma once
// The main window of the program.
#include <QMainWindow>

namespace pelora {

class PeloraHelperApp : public QMainWindow {
    Q_OBJECT
public:
    explicit PeloraHelperApp(QWidget* parent = nullptr);
};

}  // namespace pelora
