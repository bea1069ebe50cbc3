/*
 * Presses the focused push button on Enter through an application-wide event filter, and derives
 * the Tab order from the layout. For the order, the collect functions call each other down through
 * nested layouts and container widgets, gathering the controls into one list that is then chained
 * pair by pair.
 */
#include "gui/keyboard_support.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>

namespace pelora {

ButtonKeys::ButtonKeys(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

ButtonKeys::~ButtonKeys() {
    // The application may be destroyed before this object, and qApp is then null.
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || !button->hasFocus() || !button->isEnabled()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter on the numeric keypad carries the keypad modifier, so that one is allowed; Ctrl+Enter
    // or Shift+Enter is not taken.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (button->autoDefault() || button->isDefault()) return false;
    button->click();
    // The key is used up here and does not travel on to the button or its parents.
    return true;
}

namespace {

void collect_layout(QLayout* layout, QList<QWidget*>& controls);

void collect_widget(QWidget* widget, QList<QWidget*>& controls) {
    // A widget that takes Tab itself is listed and not searched further, so its inner parts do not
    // become stops of their own.
    if (widget->focusPolicy() & Qt::TabFocus) {
        controls << widget;
    } else if (widget->layout() != nullptr) {
        collect_layout(widget->layout(), controls);  // a group box or a panel
    }
}

void collect_item(QLayoutItem* item, QList<QWidget*>& controls) {
    if (item == nullptr) return;
    if (QLayout* inner = item->layout())
        collect_layout(inner, controls);
    else if (QWidget* widget = item->widget())
        collect_widget(widget, controls);
}

void collect_layout(QLayout* layout, QList<QWidget*>& controls) {
    // Goes by cell, because itemAt would give the items in the order they were added.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // An item spanning several cells is met at its first cell only.
        QSet<QLayoutItem*> seen;
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < grid->columnCount(); ++column) {
                QLayoutItem* item = grid->itemAtPosition(row, column);
                if (item == nullptr || seen.contains(item)) continue;
                seen.insert(item);
                collect_item(item, controls);
            }
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i) collect_item(layout->itemAt(i), controls);
}

}  // namespace

QList<QWidget*> controls_in_layout_order(QLayout* layout) {
    QList<QWidget*> controls;
    if (layout != nullptr) collect_layout(layout, controls);
    return controls;
}

void order_tabs_as_laid_out(QLayout* layout) {
    const QList<QWidget*> controls = controls_in_layout_order(layout);
    // For A, B and C this sets B after A, then C after B; each call builds on the one before.
    for (qsizetype i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

}  // namespace pelora
