/*
 * Lays out a table of fixed columns and draws it with cairo. The constructor turns the column
 * widths into left edges and a total width. wrap then measures every cell and stores item, content
 * and row heights in the table itself. split and draw only read those stored heights, so wrap has
 * to run before either of them. split hands the rows over to two new tables and wraps both, so its
 * parts can be drawn as they come.
 */
#include "documents/table.h"

#include <algorithm>

namespace pelora {

Table::Table(std::vector<double> column_widths, std::vector<TableRow> rows, TableStyle style)
    : column_widths_(std::move(column_widths)), rows_(std::move(rows)), style_(style) {
    // Each left edge is the sum of the widths before it: widths 50, 30 and 20 give edges 0, 50 and
    // 80 and a total of 100.
    for (double w : column_widths_) {
        column_left_.push_back(total_width_);
        total_width_ += w;
    }
}

// Both end columns count: with widths 50, 30 and 20, a cell over columns 1 to 2 is 50 wide. at()
// throws for a column the table lacks.
double Table::cell_width(const TableCell& cell) const {
    double width = 0;
    for (int c = cell.first_column; c <= cell.last_column; ++c)
        width += column_widths_.at(static_cast<std::size_t>(c));
    return width;
}

void Table::stack(TableCell& cell, double width) {
    cell.item_heights.clear();
    cell.content_height = 0;
    for (std::size_t i = 0; i < cell.content.size(); ++i) {
        if (i > 0)
            cell.content_height += cell.content[i - 1]->space_after() + cell.content[i]->space_before();
        cell.item_heights.push_back(cell.content[i]->wrap(width));
        cell.content_height += cell.item_heights.back();
    }
}

// The offered width is ignored because the columns are fixed. A row is as tall as its tallest cell
// plus the vertical padding.
double Table::wrap(double) {
    row_heights_.clear();
    double total = 0;
    for (TableRow& row : rows_) {
        double tallest = 0;
        for (TableCell& cell : row.cells) {
            const double inner = cell_width(cell) - style_.padding_left - style_.padding_right;
            stack(cell, inner);
            tallest = std::max(tallest, cell.content_height);
        }
        row_heights_.push_back(tallest + style_.padding_top + style_.padding_bottom);
        total += row_heights_.back();
    }
    return total;
}

Story Table::split(double height) {
    std::size_t fitting = 0;
    double used = 0;
    // The small tolerance keeps rounding in the summed heights from pushing out a row that fits
    // exactly. Rows of 20, 20 and 20 in a height of 45 give fitting = 2.
    while (fitting < rows_.size() && used + row_heights_[fitting] <= height + 1e-6)
        used += row_heights_[fitting++];
    // An empty result means that no split was made, and the rows are still in place.
    if (fitting == 0 || fitting >= rows_.size()) return {};
    std::vector<TableRow> first;
    std::vector<TableRow> rest;
    // The rows are moved, not copied, so after this point the content belongs to the two parts.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        (i < fitting ? first : rest).push_back(std::move(rows_[i]));
    Story parts;
    parts.push_back(std::make_unique<Table>(column_widths_, std::move(first), style_));
    parts.push_back(std::make_unique<Table>(column_widths_, std::move(rest), style_));
    for (auto& part : parts) part->wrap(total_width_);
    return parts;
}

void Table::draw(cairo_t* cr, double x, double y) const {
    double row_top = y;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const double row_height = row_heights_.at(r);
        for (const TableCell& cell : rows_[r].cells) {
            const double left = x + column_left_.at(static_cast<std::size_t>(cell.first_column));
            double top = row_top + style_.padding_top;
            // Half of the free height goes above the content: a row of 40 with paddings 5 and 5
            // and content of 10 shifts it down by 10.
            if (style_.vertical_alignment == VerticalAlignment::middle)
                top += (row_height - style_.padding_top - style_.padding_bottom - cell.content_height) / 2;
            for (std::size_t i = 0; i < cell.content.size(); ++i) {
                if (i > 0) top += cell.content[i - 1]->space_after() + cell.content[i]->space_before();
                cell.content[i]->draw(cr, left + style_.padding_left, top);
                top += cell.item_heights.at(i);
            }
        }
        row_top += row_height;
    }
    if (!style_.lines || rows_.empty()) return;

    cairo_set_source_rgb(cr, style_.line_colour.red, style_.line_colour.green, style_.line_colour.blue);
    // Inner grid: between rows across the table, and between the cells of a
    // row; a span has no line inside it.
    cairo_set_line_width(cr, style_.grid_width);
    row_top = y;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const double row_bottom = row_top + row_heights_[r];
        if (r + 1 < rows_.size()) {
            cairo_move_to(cr, x, row_bottom);
            cairo_line_to(cr, x + total_width_, row_bottom);
        }
        for (const TableCell& cell : rows_[r].cells) {
            // The left edge of column 0 belongs to the outer box, as does the bottom of the last
            // row above.
            if (cell.first_column == 0) continue;
            const double left = x + column_left_.at(static_cast<std::size_t>(cell.first_column));
            cairo_move_to(cr, left, row_top);
            cairo_line_to(cr, left, row_bottom);
        }
        row_top = row_bottom;
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, style_.box_width);
    cairo_rectangle(cr, x, y, total_width_, row_top - y);
    cairo_stroke(cr);
}

}  // namespace pelora
