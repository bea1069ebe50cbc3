#pragma once
// Lays a story out on A4 pages: top to bottom, a new page when the space runs
// out, paragraphs breaking between lines and tables between rows.
#include <cairo.h>

#include "documents/flowable.h"
#include "documents/paragraph_styles.h"

namespace pelora {

struct PageGeometry {
    double page_width = mm(210);
    double page_height = mm(297);
    double margin_left = mm(25);
    double margin_right = mm(25);
    double margin_top = mm(18);
    double margin_bottom = mm(17);
    double padding = 6;  // inside the content area, on all four sides

    double frame_left() const { return margin_left + padding; }
    double frame_width() const { return page_width - margin_left - margin_right - 2 * padding; }
    double frame_top() const { return margin_top + padding; }
    double frame_bottom() const { return page_height - margin_bottom - padding; }
};

// Between two elements the larger of the space after the first and the space
// before the second is the gap; the first element of a page drops its space
// before. A spacer that does not fit ends the page and is dropped. Every page
// is emitted with cairo_show_page. Returns the number of pages.
int lay_out_pages(cairo_t* cr, Story story, const PageGeometry& geometry = {});

}  // namespace pelora
