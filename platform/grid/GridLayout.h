#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace platform {

// Where the cells of a thumbnail grid lie: left-aligned columns, as many as fit the width
// (at least one when there is any entry), rows downwards. Content coordinates: y grows from the
// top of the first row's border, not from the visible top.
struct GridLayout {
    int thumbWidth = 155;
    int thumbHeight = 134;
    int horizBorder = 12;
    int vertBorder = 4;
    int width = 0;  // the client width the columns have to fit
    int count = 0;  // number of entries

    int columns() const {
        if (count <= 0) return 0;
        return std::max(1, (width - horizBorder) / (thumbWidth + horizBorder));
    }
    int rows() const {
        const int c = columns();
        return c == 0 ? 0 : (count + c - 1) / c;
    }
    int rowPitch() const { return thumbHeight + vertBorder; }
    int contentHeight() const { return rows() == 0 ? 0 : vertBorder + rows() * rowPitch(); }

    QRect cellRect(int index) const {
        const int c = std::max(1, columns());
        return QRect(horizBorder + (index % c) * (thumbWidth + horizBorder),
                     vertBorder + (index / c) * rowPitch(), thumbWidth, thumbHeight);
    }

    // The entry whose cell holds the point, or -1 for the space between and beside the cells.
    int indexAt(QPoint p) const {
        const int c = columns();
        if (c == 0 || p.x() < horizBorder || p.y() < vertBorder) return -1;
        const int col = (p.x() - horizBorder) / (thumbWidth + horizBorder);
        const int row = (p.y() - vertBorder) / rowPitch();
        if (col >= c) return -1;
        const int index = row * c + col;
        if (index >= count || !cellRect(index).contains(p)) return -1;
        return index;
    }

    // First and last entry with any part inside [top, top + height); first > last when none.
    std::pair<int, int> visibleRange(int top, int height) const {
        const int c = columns();
        if (c == 0 || height <= 0) return {0, -1};
        const int aboveFirst =
            top - vertBorder - thumbHeight;  // rows ending above `top` are hidden
        const int firstRow = aboveFirst < 0 ? 0 : aboveFirst / rowPitch() + 1;
        const int lastRow = std::max(0, (top + height - 1 - vertBorder) / rowPitch());
        const int first = firstRow * c;
        const int last = std::min(count - 1, (lastRow + 1) * c - 1);
        return {first, last};
    }
};

}  // namespace platform
