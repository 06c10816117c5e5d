/*
 * Replays scripted user actions on a GridSelection and checks the ordered selection list, the
 * anchor and each entry's selected flag, then checks GridLayout's column count, cell rectangles,
 * hit tests and visible ranges. Each table case gets a fresh GridSelection, and apply turns every
 * Step into the matching press, release, drag, navigate or count call. The expected lists are in
 * selection order, not grid order, so they pin down where each added entry lands. A few standalone
 * tests cover change reporting, shrinking the count and out-of-range entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/grid/GridLayout.h"
#include "platform/grid/GridSelection.h"

using platform::GridLayout;
using platform::GridSelection;

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
// Only the combined Ctrl+Shift value is built with operator|; it is used by
// CtrlShiftClickDropsEarlier.
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// One user action. Entry numbers are 0-based: "the seventh thumbnail" is 6.
struct Step {
    enum Kind { Fill, Press, Drag, Release, Click, DoubleClick, SelectAll, Key, Reset } kind;
    // The entry the action hits, with -1 for empty space beside the thumbnails. Fill uses it as
    // the new entry count and Key as the entry navigated to.
    int index = -1;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

Step fill(int n) { return {Step::Fill, n}; }
Step press(int i, Qt::KeyboardModifiers m = kNone) { return {Step::Press, i, m}; }
// Drag and release carry no modifiers; a drag's modifiers come from the press that started it.
Step drag(int i) { return {Step::Drag, i}; }
Step release(int i) { return {Step::Release, i}; }
Step click(int i, Qt::KeyboardModifiers m = kNone) { return {Step::Click, i, m}; }
// A quick pair of clicks: the grid hands the second press (a double-click event) on as a press.
Step doubleClick(int i, Qt::KeyboardModifiers m = kNone) { return {Step::DoubleClick, i, m}; }
Step selectAll() { return {Step::SelectAll}; }
Step key(int target, Qt::KeyboardModifiers m = kNone) { return {Step::Key, target, m}; }
Step reset() { return {Step::Reset}; }

// Click is a press and a release at the same entry. DoubleClick repeats that pair, because the
// grid passes the second press of a quick pair on as an ordinary press.
void apply(GridSelection& s, const Step& step) {
    switch (step.kind) {
        case Step::Fill:  // what a folder fill does to the selection of an emptied grid
            s.reset();
            s.setCount(step.index);
            // A fill selects the last entry alone, yet FillSelectsLastAnchorFirst expects anchor
            // 0, so selectOnly leaves the anchor that reset put on the first entry. The guard
            // skips the empty folder, where no last entry exists.
            if (step.index > 0) s.selectOnly(step.index - 1);
            break;
        case Step::Press:
            s.press(step.index, step.mods);
            break;
        case Step::Drag:
            s.dragOver(step.index);
            break;
        case Step::Release:
            s.release(step.index);
            break;
        case Step::Click:
            s.press(step.index, step.mods);
            s.release(step.index);
            break;
        case Step::DoubleClick:
            for (int k = 0; k < 2; ++k) {
                s.press(step.index, step.mods);
                s.release(step.index);
            }
            break;
        case Step::SelectAll:
            s.selectAll();
            break;
        case Step::Key:
            s.navigate(step.index, step.mods);
            break;
        case Step::Reset:
            s.reset();
            break;
    }
}

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<int> expected;
    // When anchor is left at -1, the case checks only the list and the flags.
    int anchor = -1;  // -1: not checked
};

// Builds grid order with one entry moved to the end, as Ctrl+click removes an entry and adds it
// back. allBut(10, 1) gives {0, 2, 3, 4, 5, 6, 7, 8, 9, 1}.
std::vector<int> allBut(int n, int moved) {
    std::vector<int> list;
    for (int i = 0; i < n; ++i)
        if (i != moved) list.push_back(i);
    list.push_back(moved);
    return list;
}

// Every case opens with a fill, so the last entry is already selected. That is why
// TenthSeventhSecondFifth expects {9, 6, 1, 4} and why NoDragFromEmptySpace still expects {9}.
const std::vector<Case> kCases = {
    // Loading and clearing
    {"FillSelectsLastAnchorFirst", {fill(10)}, {9}, 0},
    {"FillOfEmptyFolderSelectsNothing", {fill(0)}, {}, 0},
    {"ResetEmptiesAndAnchorsFirst", {fill(5), click(3), reset()}, {}, 0},

    // Plain click
    {"ClickUnselectedSelectsOnPress", {fill(10), press(3)}, {3}, 3},
    {"ClickSelectedWaitsForRelease",
     {fill(10), selectAll(), press(2)},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     2},
    {"ClickSelectedAloneOnRelease", {fill(10), selectAll(), press(2), release(2)}, {2}, 2},
    {"ReleaseElsewhereKeepsSelection", {fill(4), selectAll(), press(2), release(-1)}, {0, 1, 2, 3}},

    // Ctrl+click
    {"TenthSeventhSecondFifth",
     {fill(10), click(6, kCtrl), click(1, kCtrl), click(4, kCtrl)},
     {9, 6, 1, 4},
     4},
    {"CtrlClickSelectedWaitsForRelease", {fill(10), click(6, kCtrl), press(9, kCtrl)}, {9, 6}},
    {"CtrlClickSelectedRemovesOnRelease",
     {fill(10), click(6, kCtrl), click(1, kCtrl), click(6, kCtrl)},
     {9, 1},
     6},
    {"QuickDoubleCtrlClickRejoinsAtEnd",
     {fill(10), click(6, kCtrl), click(1, kCtrl), doubleClick(6, kCtrl)},
     {9, 1, 6},
     6},
    {"QuickDoubleCtrlClickOnUnselectedLeavesItOut",
     {fill(10), click(1, kCtrl), doubleClick(4, kCtrl)},
     {9, 1},
     4},
    {"SelectAllThenCtrlClickSecondTwice",
     {fill(10), selectAll(), click(1, kCtrl), click(1, kCtrl)},
     allBut(10, 1),
     1},
    {"SelectAllTwiceListsEachOnce", {fill(4), selectAll(), selectAll()}, {0, 1, 2, 3}},

    // Shift+click
    {"ShiftClickFromFirstAfterFill", {fill(10), click(3, kShift)}, {0, 1, 2, 3}, 0},
    {"ShiftClickForward", {fill(10), click(2), click(5, kShift)}, {2, 3, 4, 5}, 2},
    {"ShiftClickBackward", {fill(10), click(5), click(2, kShift)}, {5, 4, 3, 2}, 5},
    {"ShiftClickOnAnchor", {fill(10), click(4), click(4, kShift)}, {4}, 4},
    {"ShiftClickKeepsAnchor",
     {fill(10), click(2), click(5, kShift), click(0, kShift)},
     {2, 1, 0},
     2},
    {"CtrlShiftClickDropsEarlier",
     {fill(10), click(8), click(2, kCtrl), click(4, kCtrlShift)},
     {2, 3, 4},
     2},

    // Clicks beside the thumbnails
    {"ClickOnEmptyKeepsSelection", {fill(10), click(5), click(7, kCtrl), click(-1)}, {5, 7}, 0},
    {"ClickOnEmptyMovesAnchorToFirst",
     {fill(10), click(5), click(-1), click(2, kShift)},
     {0, 1, 2}},
    {"ShiftClickOnEmptyKeepsAnchor",
     {fill(10), click(5), click(-1, kShift), click(7, kShift)},
     {5, 6, 7}},

    // Dragging
    {"DragRunsFromPressed", {fill(10), press(2), drag(3), drag(7)}, {2, 3, 4, 5, 6, 7}, 2},
    {"DragMadeAnew", {fill(10), press(2), drag(7), drag(4)}, {2, 3, 4}},
    {"DragBackward", {fill(10), press(2), drag(0), release(0)}, {2, 1, 0}},
    {"DragFromSelectedCancelsRelease",
     {fill(10), selectAll(), press(2), drag(4), release(4)},
     {2, 3, 4}},
    {"DragBetweenCellsIgnored", {fill(10), press(2), drag(4), drag(-1)}, {2, 3, 4}},
    {"CtrlDragAppendsRun", {fill(10), click(8), press(2, kCtrl), drag(4)}, {8, 2, 3, 4}, 2},
    {"CtrlDragKeepsEarlierPositions", {fill(10), click(3), press(1, kCtrl), drag(4)}, {3, 1, 2, 4}},
    {"CtrlDragMadeAnew", {fill(10), click(8), press(2, kCtrl), drag(5), drag(3)}, {8, 2, 3}},
    {"NoDragAfterRelease", {fill(10), click(2), drag(5)}, {2}},
    {"NoDragFromEmptySpace", {fill(10), press(-1), drag(5)}, {9}},

    // Select All
    {"SelectAllInGridOrder", {fill(5), click(3), selectAll()}, {0, 1, 2, 3, 4}, 3},
    {"SelectAllOnEmptyGrid", {fill(0), selectAll()}, {}},

    // Keys
    {"KeyAloneMovesAnchor", {fill(10), key(4), key(6, kShift)}, {4, 5, 6}, 4},
    {"ShiftKeyFromAnchor", {fill(10), click(5), key(6, kShift), key(3, kShift)}, {5, 4, 3}, 5},
    {"CtrlKeyAppendsKeepsAnchor", {fill(10), click(2), key(5, kCtrl), key(7, kCtrl)}, {2, 5, 7}, 2},
    {"CtrlKeyNeverRemoves", {fill(10), click(2), key(5, kCtrl), key(2, kCtrl)}, {2, 5}, 2},
    {"ShiftKeyAfterFillFromFirst", {fill(10), key(2, kShift)}, {0, 1, 2}, 0},
};

class SelectionTable : public testing::TestWithParam<Case> {};

TEST_P(SelectionTable, GivesListAndAnchor) {
    const Case& c = GetParam();
    GridSelection s;
    for (const Step& step : c.steps) apply(s, step);
    // The comparison is exact, so an entry listed in the wrong order fails even when the same set
    // is selected.
    EXPECT_EQ(s.items(), c.expected);
    if (c.anchor >= 0) {
        EXPECT_EQ(s.anchor(), c.anchor);
    }
    // Checks that isSelected agrees with the list for every entry up to count(), so a flag left
    // set after removal is caught.
    for (int i = 0; i < s.count(); ++i) {
        const bool listed = std::find(c.expected.begin(), c.expected.end(), i) != c.expected.end();
        EXPECT_EQ(s.isSelected(i), listed) << "entry " << i;
    }
}

// The case names become test names, so gtest requires each one to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, SelectionTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(GridSelection, ChangeIsReportedOnlyWhenListChanges) {
    GridSelection s;
    s.setCount(5);
    // Press and release report true only when the list changed. The first press selects 1; its
    // release, a second press on the lone entry, and a press on empty space change nothing.
    EXPECT_TRUE(s.press(1, kNone));
    EXPECT_FALSE(s.release(1));
    EXPECT_FALSE(s.press(1, kNone));  // already alone: waits for release, which changes nothing
    EXPECT_FALSE(s.release(1));
    EXPECT_FALSE(s.press(-1, kNone));
    EXPECT_TRUE(s.selectAll());
    EXPECT_FALSE(s.selectAll());
    // After Select All on 5 entries, the current entry is the last one, 4.
    EXPECT_EQ(s.current(), 4);
}

TEST(GridSelection, ShrinkingDropsEntriesBeyondTheEnd) {
    GridSelection s;
    s.setCount(10);
    s.press(8, kNone);
    s.release(8);
    s.press(2, kCtrl);
    s.release(2);
    // The list was {8, 2} with anchor 2. Cutting the count to 5 drops 8 and keeps the anchor.
    // Cutting it to 2 drops 2 as well, and the anchor falls back to 0 with no current entry.
    s.setCount(5);
    EXPECT_EQ(s.items(), std::vector<int>({2}));
    EXPECT_EQ(s.anchor(), 2);
    s.setCount(2);
    EXPECT_TRUE(s.items().empty());
    EXPECT_EQ(s.anchor(), 0);
    EXPECT_EQ(s.current(), -1);
}

TEST(GridSelection, OutOfRangeEntriesAreIgnored) {
    GridSelection s;
    s.setCount(3);
    // With a count of 3, entry 3 is one past the end, so navigating to it changes nothing.
    EXPECT_FALSE(s.navigate(3, kNone));
    EXPECT_FALSE(s.selectOnly(-1));
    s.press(7, kNone);  // as a click on no thumbnail
    s.release(7);
    EXPECT_TRUE(s.items().empty());
}

// Columns: (client width - horizontal border) / (cell width + horizontal border), at least one.
struct LayoutCase {
    int width, count, columns;
};

class LayoutColumns : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutColumns, FitTheWidth) {
    GridLayout layout;
    layout.width = GetParam().width;
    layout.count = GetParam().count;
    EXPECT_EQ(layout.columns(), GetParam().columns);
}

// With 155-wide cells and a horizontal border of 12, the divisor is 167. 892 gives 880/167 = 5;
// 847 gives 835/167 = 5 exactly; 846 gives 834/167 = 4; 1014 gives 1002/167 = 6. Width 0 still
// gives 1 column, and a count of 0 gives 0 columns.
INSTANTIATE_TEST_SUITE_P(Widths, LayoutColumns,
                         testing::Values(LayoutCase{892, 10, 5}, LayoutCase{891, 10, 5},
                                         LayoutCase{847, 10, 5}, LayoutCase{846, 10, 4},
                                         LayoutCase{1014, 10, 6}, LayoutCase{1013, 10, 5},
                                         LayoutCase{100, 10, 1}, LayoutCase{0, 10, 1},
                                         LayoutCase{892, 0, 0}));

TEST(GridLayout, CellsAndHitTest) {
    GridLayout layout;  // 155 x 134 cells, borders 12 and 4
    layout.width = 892;
    layout.count = 12;
    // 12 entries in 5 columns need 3 rows. Each row steps down 134 + 4 = 138, after a top border
    // of 4.
    EXPECT_EQ(layout.rows(), 3);
    EXPECT_EQ(layout.contentHeight(), 4 + 3 * 138);
    EXPECT_EQ(layout.cellRect(0), QRect(12, 4, 155, 134));
    // Entry 6 is in row 1, column 1, so it is offset by one horizontal step of 167 and one
    // vertical step of 138.
    EXPECT_EQ(layout.cellRect(6), QRect(12 + 167, 4 + 138, 155, 134));
    EXPECT_EQ(layout.indexAt(QPoint(12, 4)), 0);
    // Point (166, 137) is the last pixel of cell 0: 12 + 155 - 1 and 4 + 134 - 1.
    EXPECT_EQ(layout.indexAt(QPoint(166, 137)), 0);
    EXPECT_EQ(layout.indexAt(QPoint(167, 50)), -1);  // horizontal gap
    EXPECT_EQ(layout.indexAt(QPoint(50, 139)), -1);  // vertical gap
    EXPECT_EQ(layout.indexAt(QPoint(5, 50)), -1);    // left margin
    EXPECT_EQ(layout.indexAt(QPoint(12 + 167 + 5, 4 + 2 * 138 + 5)), 11);
    // Row 2, column 2 would be entry 12, which does not exist with a count of 12.
    EXPECT_EQ(layout.indexAt(QPoint(12 + 2 * 167 + 5, 4 + 2 * 138 + 5)), -1);  // past the last
    EXPECT_EQ(layout.indexAt(QPoint(12 + 5 * 167 + 5, 10)), -1);  // right of the last column
    // Rows 1 only: y 140..239 lies below row 0 (4..137) and above row 2 (280..).
    EXPECT_EQ(layout.visibleRange(140, 100), std::make_pair(5, 9));
    // The band 137..138 touches only the last pixel line of row 0, so entries 0..4 are visible.
    // The pair holds the first and last visible entry, both inclusive.
    EXPECT_EQ(layout.visibleRange(137, 2), std::make_pair(0, 4));
    EXPECT_EQ(layout.visibleRange(0, 1000), std::make_pair(0, 11));
}

}  // namespace
