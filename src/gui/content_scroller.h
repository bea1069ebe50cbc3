#pragma once
// Mouse-wheel scrolling of the window's content from anywhere over it: every
// widget of the window scrolls the content, except the ones that scroll
// themselves (text areas such as the log, list boxes and open drop-down lists).
#include <QObject>

class QScrollArea;
class QWheelEvent;
class QWidget;

namespace pelora {

class ContentScroller : public QObject {
    Q_OBJECT
public:
    // One scroll unit in pixels; a wheel notch moves 3 units up or down, or 1
    // sideways with Shift, and a smaller reported turn a share of that.
    static constexpr int SCROLL_UNIT = 20;
    // The angle of one notch of a classic wheel, in the units that Qt reports.
    static constexpr int NOTCH = 120;

    // Installs itself on the application; removed again when destroyed.
    explicit ContentScroller(QScrollArea* area);
    ~ContentScroller() override;

    // Handles one wheel event that reached `receiver`; true when it was consumed.
    bool _scroll_main_content(QWidget* receiver, QWheelEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* area_;
    // What small steps have turned beyond the whole pixels scrolled, times NOTCH.
    int carried_vertical_ = 0;
    int carried_sideways_ = 0;
};

}  // namespace pelora
