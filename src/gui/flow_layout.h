#pragma once
// A row of controls that wraps onto further lines when the window is too
// narrow for it, instead of widening the whole content and making it scroll
// sideways. Each control keeps its own space before it while it shares a line;
// a word-wrapped label narrower than its text takes the line's width and
// wraps within it. One control may be pushed to the right edge of its line.
#include <QLayout>
#include <QList>

namespace pelora {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // `line_spacing`: pixels between wrapped lines.
    explicit FlowLayout(QWidget* parent = nullptr, int line_spacing = 6);
    ~FlowLayout() override;

    // `space_before`: pixels before the widget when another one precedes it on its line.
    void add_widget(QWidget* widget, int space_before = 0);
    // At the right edge of its line (on a line of its own when it does not fit).
    void add_widget_at_right(QWidget* widget, int space_before = 0);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int space_before;
        bool at_right;
    };
    // Places the items in `rect` (only measures when `apply` is false); the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<Entry> entries_;
    int line_spacing_;
};

}  // namespace pelora
