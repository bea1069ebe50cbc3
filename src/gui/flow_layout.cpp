/*
 * Lays out a row of items from left to right and carries on below when the next one no longer
 * fits. Both measuring and placing go through arrange: heightForWidth runs it without touching the
 * items and setGeometry runs it with apply set, so the height promised to the parent and the
 * height used follow the same rules. The entries hold the layout items together with the space
 * before them; the destructor deletes the items that were not taken out. Hidden items are skipped
 * throughout, along with their space.
 */
#include "gui/flow_layout.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace pelora {

namespace {

// The width an item would like: a word-wrapped label's own size hint is a
// guess at a pleasing shape, but on a line with room it should stay one line.
int preferred_width(QLayoutItem* item) {
    if (const auto* label = qobject_cast<const QLabel*>(item->widget()); label && label->wordWrap()) {
        const QMargins margins = label->contentsMargins();
        // A text 200 pixels wide with no contents margins and a label margin of 4 gives 200 + 0 +
        // 8 + 1 = 209.
        return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right() +
               2 * label->margin() + 1;
    }
    return item->sizeHint().width();
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int line_spacing) : QLayout(parent), line_spacing_(line_spacing) {
    // Replaces the margins that the style gives a layout set on a widget; a caller that wants some
    // sets them afterwards.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::add_widget(QWidget* widget, int space_before) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), space_before, false});
    invalidate();
}

void FlowLayout::add_widget_at_right(QWidget* widget, int space_before) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), space_before, true});
    invalidate();
}

// Items that arrive through QLayout's general interface get no space before them and are not
// pushed to the right.
void FlowLayout::addItem(QLayoutItem* item) { entries_.append({item, 0, false}); }

int FlowLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

// The caller owns the returned item. The null past the end is what stops the destructor's loop.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// The zero height does no harm: arrange reads only the position and the width.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The widest single item counts, not the sum, because each can have a line to itself: minimum
// widths of 80 and 120 give 120 plus the margins.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const Entry& entry : entries_) {
        if (!entry.item->isEmpty()) size = size.expandedTo(entry.item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    bool first = true;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty()) continue;
        const QSize hint = entry.item->sizeHint();
        width += (first ? 0 : entry.space_before) + preferred_width(entry.item);
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int left = area.x();
    const int right = area.x() + std::max(area.width(), 0);
    struct Placed {
        QLayoutItem* item;
        QRect geometry;
    };
    std::vector<Placed> line;
    int x = left;
    int y = area.y();
    int line_height = 0;
    // Items of a line are centred on it (a check box beside taller buttons).
    const auto finish_line = [&] {
        // Centring needs the final line height, so items wait in `line` until it is known: one 20
        // high on a line of 30 moves down by 5. This must run before y and line_height change for
        // the next line.
        if (apply) {
            for (Placed& placed : line) {
                placed.geometry.moveTop(y + (line_height - placed.geometry.height()) / 2);
                placed.item->setGeometry(placed.geometry);
            }
        }
        line.clear();
    };
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty()) continue;
        const QSize hint = entry.item->sizeHint();
        const int available = std::max(right - left, 0);
        // A wrapping label narrower than its text takes the line and grows downwards.
        const int width =
            std::max(std::min(preferred_width(entry.item), available), entry.item->minimumSize().width());
        const int height =
            entry.item->hasHeightForWidth() ? entry.item->heightForWidth(width) : hint.height();
        int space = line.empty() ? 0 : entry.space_before;
        // The first item of a line stays even when it is too wide, or an empty line would be left
        // above it. With right at 300, x at 250 and a space of 10, an item 60 wide would end at
        // 320 and wraps, losing its space.
        if (!line.empty() && x + space + width > right) {
            finish_line();
            y += line_height + line_spacing_;
            x = left;
            line_height = 0;
            space = 0;
        }
        int position = x + space;
        // With right at 300 and a width of 50 the item starts at 250. x then stands at the right
        // edge, so an item with any width after it wraps.
        if (entry.at_right) position = std::max(position, right - width);
        line.push_back({entry.item, QRect(position, y, width, height)});
        x = position + width;
        line_height = std::max(line_height, height);
    }
    // The last line has no successor to trigger its placement.
    finish_line();
    const QMargins margins = contentsMargins();
    // y already includes the top margin, so only the bottom one is added. Margins of 9 and two
    // lines of 24 with a spacing of 6 give 9 + 24 + 6 + 24 + 9 = 72.
    return y + line_height - rect.y() + margins.bottom();
}

}  // namespace pelora
