/*
 * Places a story in one pass over a queue, with PageCursor holding the position on the current
 * page. Each element is taken from the front, wrapped, and then placed, split, unpacked or put
 * back for a fresh page. Whatever is still to be placed returns to the front of the queue, which
 * keeps the reading order.
 */
#include "documents/page_flow.h"

#include <algorithm>
#include <deque>

#include "documents/document_error.h"

namespace pelora {

namespace {

constexpr double FIT_TOLERANCE = 1e-6;

class PageCursor {
public:
    PageCursor(cairo_t* cr, const PageGeometry& geometry) : cr_(cr), geometry_(geometry) {}

    bool at_top() const { return at_top_; }
    double gap_before(const Flowable& element) const {
        return at_top_ ? 0 : std::max(pending_space_, element.space_before());
    }
    double room_below(double gap) const { return geometry_.frame_bottom() - y_ - gap; }

    // Draws the element centred in the frame. A 160 mm table is 12 points wider than the frame, so
    // its offset is -6 and it starts exactly at the left margin. The element must already be
    // wrapped, and `height` must come from that wrap.
    void place(const Flowable& element, double gap, double height) {
        const double available = geometry_.frame_width();
        const double width = element.width(available);
        element.draw(cr_, geometry_.frame_left() + (available - width) / 2, y_ + gap);
        y_ += gap + height;
        // Held back rather than added to y_, so gap_before can weigh it against the next element's
        // space: 5 after and 3 before give 5, not 8.
        pending_space_ = element.space_after();
        at_top_ = false;
    }

    void new_page() {
        cairo_show_page(cr_);
        ++pages_;
        y_ = geometry_.frame_top();
        pending_space_ = 0;
        at_top_ = true;
    }

    // Emits the page still open, which new_page has not counted; an empty story therefore gives
    // one blank page.
    int finish() {
        cairo_show_page(cr_);
        return pages_ + 1;
    }

private:
    cairo_t* cr_;
    const PageGeometry& geometry_;
    // Reads geometry_, so it must stay declared after it.
    double y_ = geometry_.frame_top();
    double pending_space_ = 0;
    bool at_top_ = true;
    int pages_ = 0;
};

}  // namespace

int lay_out_pages(cairo_t* cr, Story story, const PageGeometry& geometry) {
    std::deque<std::unique_ptr<Flowable>> queue(std::make_move_iterator(story.begin()),
                                                std::make_move_iterator(story.end()));
    PageCursor cursor(cr, geometry);
    const double frame_width = geometry.frame_width();
    while (!queue.empty()) {
        std::unique_ptr<Flowable> element = std::move(queue.front());
        queue.pop_front();
        const double gap = cursor.gap_before(*element);
        const double room = cursor.room_below(gap);
        const double height = element->wrap(element->width(frame_width));

        if (Story* children = element->kept_together()) {
            // The group moves to a fresh page whole; on a fresh page that is still
            // too small its children flow like any other elements.
            if (height > room + FIT_TOLERANCE && !cursor.at_top()) cursor.new_page();
            // Pushed from last to first, so the first child ends up at the front of the queue.
            for (auto child = children->rbegin(); child != children->rend(); ++child)
                queue.push_front(std::move(*child));
            continue;
        }
        if (height <= room + FIT_TOLERANCE) {
            cursor.place(*element, gap, height);
            continue;
        }
        if (element->is_spacer()) {
            if (!cursor.at_top()) cursor.new_page();
            continue;
        }
        Story parts = element->split(room);
        if (!parts.empty()) {
            // The first part is a new element, so it is wrapped here to learn its height before it
            // is drawn.
            cursor.place(*parts.front(), gap, parts.front()->wrap(parts.front()->width(frame_width)));
            for (std::size_t i = parts.size(); i-- > 1;) queue.push_front(std::move(parts[i]));
            cursor.new_page();
            continue;
        }
        // A fresh page offers the most room there is; trying again would loop for ever.
        if (cursor.at_top()) throw GeneratedDocumentError(ELEMENT_TOO_TALL_MESSAGE);
        cursor.new_page();
        queue.push_front(std::move(element));
    }
    return cursor.finish();
}

}  // namespace pelora
