#pragma once
// Hands out the rows of the window's grid, with exact gaps between them: a gap
// is an empty row of that height, since the grid itself has no spacing.
#include <QGridLayout>

namespace pelora {

class GridRows {
public:
    explicit GridRows(QGridLayout* grid) : grid_(grid) {}

    // The next row, with `gap` pixels of empty space above it.
    int next(int gap = 0) {
        if (gap > 0) gap_row(gap);
        return row_++;
    }
    // Empty space below the last row.
    void gap_row(int gap) { grid_->setRowMinimumHeight(row_++, gap); }

    QGridLayout* grid() const { return grid_; }

private:
    QGridLayout* grid_;
    int row_ = 0;
};

}  // namespace pelora
