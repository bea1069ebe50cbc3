/*
 * Keeps the cleaned source lines beside the lines broken for one width. wrap must come first,
 * since split and draw work on the broken lines and the width stored by it.
 */
#include "documents/paragraph.h"

#include <cmath>

#include "documents/paragraph_text.h"

namespace pelora {

Paragraph::Paragraph(std::string_view text, const ParagraphStyle& style)
    : style_(style),
      source_(_paragraph_text(text)),
      space_before_(style.space_before),
      space_after_(style.space_after) {}

// Builds a part made by split. The lines are already broken, so wrapping at the same width reuses
// them. source_ is declared before lines_, so it is copied before `wrapped` is moved from.
Paragraph::Paragraph(const ParagraphStyle& style, std::vector<std::string> wrapped, double width)
    : style_(style),
      source_(wrapped),
      lines_(std::move(wrapped)),
      wrapped_width_(width),
      space_before_(style.space_before),
      space_after_(style.space_after) {}

double Paragraph::wrap(double width) {
    // The stored width starts at -1, so the first real width breaks the text.
    if (width != wrapped_width_) {
        lines_ = break_lines(source_, *style_.face, style_.size, width);
        wrapped_width_ = width;
    }
    return static_cast<double>(lines_.size()) * style_.leading;
}

Story Paragraph::split(double height) {
    // With 40 points and a leading of 13, three lines fit. If no line or every line fits, there is
    // nothing to split.
    const auto fitting = static_cast<std::size_t>(std::floor((height + 1e-6) / style_.leading));
    if (fitting == 0 || fitting >= lines_.size()) return {};
    std::vector<std::string> first(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(fitting));
    std::vector<std::string> rest(lines_.begin() + static_cast<std::ptrdiff_t>(fitting), lines_.end());
    Story parts;
    auto head = std::unique_ptr<Paragraph>(new Paragraph(style_, std::move(first), wrapped_width_));
    // The style's spaces belong to the outer ends of the paragraph, not to the cut.
    head->space_after_ = 0;
    auto tail = std::unique_ptr<Paragraph>(new Paragraph(style_, std::move(rest), wrapped_width_));
    tail->space_before_ = 0;
    parts.push_back(std::move(head));
    parts.push_back(std::move(tail));
    return parts;
}

void Paragraph::draw(cairo_t* cr, double x, double y) const {
    cairo_set_scaled_font(cr, style_.face->scaled_font(style_.size));
    cairo_set_source_rgb(cr, style_.colour.red, style_.colour.green, style_.colour.blue);
    // The first baseline sits one font size below the top, the next ones a leading apart.
    double baseline = y + style_.size;
    // Empty lines draw nothing but still move the baseline down.
    for (const std::string& line : lines_) {
        if (!line.empty()) {
            double left = x;
            if (style_.alignment == Alignment::centre)
                left += (wrapped_width_ - style_.face->text_width(line, style_.size)) / 2;
            cairo_move_to(cr, left, baseline);
            cairo_show_text(cr, line.c_str());
        }
        baseline += style_.leading;
    }
}

}  // namespace pelora
