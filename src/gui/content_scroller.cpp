#include "gui/content_scroller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

namespace pelora {

ContentScroller::ContentScroller(QScrollArea* area) : QObject(area), area_(area) {
    area_->verticalScrollBar()->setSingleStep(SCROLL_UNIT);
    area_->horizontalScrollBar()->setSingleStep(SCROLL_UNIT);
    qApp->installEventFilter(this);
}

ContentScroller::~ContentScroller() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool ContentScroller::_scroll_main_content(QWidget* receiver, QWheelEvent* event) {
    if (!area_->isAncestorOf(receiver) && receiver != area_) return false;
    for (QWidget* widget = receiver; widget != nullptr && widget != area_; widget = widget->parentWidget()) {
        // Text areas and lists scroll themselves.
        if (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QAbstractItemView*>(widget)) {
            return false;
        }
        // A closed drop-down list neither scrolls the page nor changes its choice
        // under a passing wheel; its open list is a separate window and scrolls itself.
        if (qobject_cast<QComboBox*>(widget)) return true;
    }
    // Some systems report a wheel turned with Shift as a sideways turn.
    const bool sideways = (event->modifiers() & Qt::ShiftModifier) || event->angleDelta().y() == 0;
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) return true;
    // A turn away from the user (positive) scrolls up, or to the left sideways.
    // The distance follows the reported angle: a 120-unit notch of a classic
    // wheel moves 3 units (1 sideways); touchpads and smooth wheels report many
    // small steps, which add up to the same distance per notch's worth of turn.
    QScrollBar* bar = sideways ? area_->horizontalScrollBar() : area_->verticalScrollBar();
    const int units_per_notch = sideways ? 1 : 3;
    int& carried = sideways ? carried_sideways_ : carried_vertical_;
    const int turned = -delta * units_per_notch * SCROLL_UNIT;
    if ((carried > 0 && turned < 0) || (carried < 0 && turned > 0)) carried = 0;  // turned back
    carried += turned;
    const int pixels = carried / NOTCH;
    carried -= pixels * NOTCH;
    bar->setValue(bar->value() + pixels);
    return true;
}

bool ContentScroller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    return _scroll_main_content(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
}

}  // namespace pelora
