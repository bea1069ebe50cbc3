#pragma once
// Keyboard use of the window and its dialogs: Enter presses the focused push
// button (Space already does), and Tab follows the order in which the layout
// shows the controls rather than the order in which they were created.
#include <QList>
#include <QObject>

class QLayout;
class QWidget;

namespace pelora {

// Return and Enter on a focused, enabled push button press it, in the main
// window and in every dialog (one event filter on the application). A button
// of a dialog that is its default or auto-default presses itself and is left alone.
class ButtonKeys : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed again when destroyed.
    explicit ButtonKeys(QObject* parent);
    ~ButtonKeys() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The controls that Tab reaches under `layout`, in the layout's order: a grid
// row by row and each row from the left, a row's nested layouts and the
// contents of its group boxes in their order.
QList<QWidget*> controls_in_layout_order(QLayout* layout);

// Chains the tab order of those controls in that order.
void order_tabs_as_laid_out(QLayout* layout);

}  // namespace pelora
