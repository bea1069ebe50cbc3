#pragma once
// A table of fixed column widths whose cells may span adjacent columns of
// their row. Splits between rows; each part draws its own box.
#include <vector>

#include "documents/flowable.h"
#include "documents/paragraph_styles.h"

namespace pelora {

struct TableCell {
    int first_column = 0;  // 0-based, inclusive
    int last_column = 0;
    Story content;  // stacked top to bottom

    // Set by Table::wrap.
    std::vector<double> item_heights;
    double content_height = 0;
};

struct TableRow {
    std::vector<TableCell> cells;  // left to right, covering every column once
};

enum class VerticalAlignment { top, middle };

struct TableStyle {
    double padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
    VerticalAlignment vertical_alignment = VerticalAlignment::top;
    bool lines = false;  // outer box and inner grid
    double box_width = 0;
    double grid_width = 0;
    Rgb line_colour;
};

class Table final : public Flowable {
public:
    Table(std::vector<double> column_widths, std::vector<TableRow> rows, TableStyle style);

    double width(double) const override { return total_width_; }
    double wrap(double width) override;
    Story split(double height) override;
    void draw(cairo_t* cr, double x, double y) const override;

private:
    double cell_width(const TableCell& cell) const;
    // Content of a cell stacked: neighbouring spaces add up, the first space
    // before and the last space after are dropped.
    static void stack(TableCell& cell, double width);

    std::vector<double> column_widths_;
    std::vector<double> column_left_;
    double total_width_ = 0;
    std::vector<TableRow> rows_;
    TableStyle style_;
    std::vector<double> row_heights_;
};

}  // namespace pelora
