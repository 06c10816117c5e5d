#pragma once

#include <Qt>
#include <cstdint>
#include <vector>

namespace platform {

// The ordered multi-selection of a thumbnail grid, with its anchor and the rules by which mouse and
// keys change it. Entries are numbered 0..count()-1. An entry that becomes selected joins the end
// of the list; one that is deselected leaves the others in their order. No widget: the grid turns
// its events into the calls below. Every mutator returns true when the selection list changed.
class GridSelection {
public:
    // Number of entries. Shrinking drops selected entries beyond the new end.
    void setCount(int count);
    int count() const { return count_; }

    // Back to no entries: empty list, anchor on entry 0, no current entry.
    bool reset();

    const std::vector<int>& items() const { return order_; }
    int size() const { return int(order_.size()); }
    int at(int k) const { return order_.at(size_t(k)); }
    bool isSelected(int index) const;

    // The entry a Shift range starts from.
    int anchor() const { return anchor_; }
    // The entry keyboard navigation starts from; -1 when there is none yet.
    int current() const { return current_; }

    // Every entry in grid order; the last one becomes current.
    bool selectAll();
    bool deselectAll();
    // That entry alone; anchor unchanged (as after a folder fill).
    bool selectOnly(int index);

    // Left button down on an entry (index -1: on no entry). Shift runs from the anchor; Ctrl
    // appends an unselected entry; a selected entry is dealt with on release.
    bool press(int index, Qt::KeyboardModifiers modifiers);
    // Pointer moved, button held, over an entry (-1: between entries, ignored). Each new entry
    // under the pointer makes the run from the pressed entry anew.
    bool dragOver(int index);
    // Button released over an entry (-1: on no entry).
    bool release(int index);

    // A navigation key reached entry `target`: alone and the new anchor without modifiers, the run
    // from the anchor with Shift, appended with Ctrl.
    bool navigate(int target, Qt::KeyboardModifiers modifiers);

private:
    bool add(int index);
    bool remove(int index);
    bool replaceWith(const std::vector<int>& list);
    std::vector<int> run(int from, int to) const;
    bool valid(int index) const { return index >= 0 && index < count_; }

    int count_ = 0;
    std::vector<int> order_;
    std::vector<uint8_t> selected_;  // per entry, for constant-time lookup
    int anchor_ = 0;
    int current_ = -1;

    // The gesture in progress between press and release.
    enum class Pending { None, SelectAlone, Remove };
    bool buttonDown_ = false;
    Pending pending_ = Pending::None;
    int pressed_ = -1;           // entry under the press
    int dragFrom_ = -1;          // where a drag run starts
    int lastDrag_ = -1;          // entry the pointer last reached
    bool dragAppends_ = false;   // Ctrl held at the press
    std::vector<int> dragBase_;  // the list a Ctrl+drag appends to
};

}  // namespace platform
