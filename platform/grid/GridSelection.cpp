/*
 * Keeps a grid's selection in two forms that must stay in step: order_ holds the selected entries
 * in the order they joined, and selected_ flags each entry. Apart from setCount and reset, only
 * add, remove and replaceWith change them, and every other mutator goes through those three. A
 * mouse gesture is press, then dragOver for each new entry, then release. Press records the
 * pressed entry, the start of a drag run and, with Ctrl, the list to append to. It leaves a press
 * on an already selected entry for release to settle.
 */
#include "GridSelection.h"

#include <algorithm>

namespace platform {

void GridSelection::setCount(int count) {
    count = std::max(0, count);
    // Only a shrink touches the gesture state. A pending press or drag could name entries past the
    // new end, so it is dropped; the anchor falls back to 0 and current to none.
    if (count < count_) {
        std::vector<int> kept;
        for (int i : order_)
            if (i < count) kept.push_back(i);
        order_ = std::move(kept);
        if (anchor_ >= count) anchor_ = 0;
        if (current_ >= count) current_ = -1;
        buttonDown_ = false;
        pending_ = Pending::None;
    }
    count_ = count;
    // selected_ is rebuilt from order_ at the new size, so entries added by growing start
    // unselected.
    selected_.assign(size_t(count_), 0);
    for (int i : order_) selected_[size_t(i)] = 1;
}

bool GridSelection::reset() {
    const bool changed = !order_.empty();
    count_ = 0;
    order_.clear();
    selected_.clear();
    anchor_ = 0;
    current_ = -1;
    buttonDown_ = false;
    pending_ = Pending::None;
    dragBase_.clear();
    return changed;
}

bool GridSelection::isSelected(int index) const {
    return valid(index) && selected_[size_t(index)] != 0;
}

bool GridSelection::add(int index) {
    if (!valid(index) || selected_[size_t(index)]) return false;
    selected_[size_t(index)] = 1;
    order_.push_back(index);
    return true;
}

bool GridSelection::remove(int index) {
    if (!isSelected(index)) return false;
    selected_[size_t(index)] = 0;
    order_.erase(std::find(order_.begin(), order_.end(), index));
    return true;
}

bool GridSelection::replaceWith(const std::vector<int>& list) {
    // Re-selecting the same entries in the same order reports no change. The same entries in
    // another order count as a change.
    if (list == order_) return false;
    for (int i : order_) selected_[size_t(i)] = 0;
    order_.clear();
    // add skips invalid and duplicate indices, so order_ can end up shorter than list.
    for (int i : list) add(i);
    return true;
}

// From `from` to `to` inclusive, in steps of one toward `to`.
std::vector<int> GridSelection::run(int from, int to) const {
    std::vector<int> list;
    if (!valid(from) || !valid(to)) return list;
    const int step = to >= from ? 1 : -1;
    // The loop stops on reaching to; for example, run(5, 2) gives 5, 4, 3, 2.
    for (int i = from;; i += step) {
        list.push_back(i);
        if (i == to) break;
    }
    return list;
}

bool GridSelection::selectAll() {
    if (count_ == 0) return false;
    std::vector<int> all(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) all[size_t(i)] = i;
    current_ = count_ - 1;
    return replaceWith(all);
}

bool GridSelection::deselectAll() { return replaceWith({}); }

bool GridSelection::selectOnly(int index) {
    if (!valid(index)) return false;
    current_ = index;
    return replaceWith({index});
}

bool GridSelection::press(int index, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    buttonDown_ = true;
    pending_ = Pending::None;
    pressed_ = valid(index) ? index : -1;
    lastDrag_ = pressed_;
    dragFrom_ = -1;
    dragAppends_ = false;
    dragBase_.clear();

    if (pressed_ < 0) {
        if (!shift) anchor_ = 0;
        return false;
    }
    current_ = index;
    if (shift) {
        // The earlier selection goes, with or without Ctrl; the anchor stays.
        dragFrom_ = anchor_;
        return replaceWith(run(anchor_, index));
    }
    anchor_ = index;
    dragFrom_ = index;
    if (ctrl) {
        dragAppends_ = true;
        dragBase_ = order_;
        // Ctrl on a selected entry removes it only at a release over that same entry. A Ctrl+drag
        // clears pending_, so the entry stays.
        if (isSelected(index)) {
            pending_ = Pending::Remove;
            return false;
        }
        return add(index);
    }
    // A plain press on a selected entry keeps the multi-selection for now. A release on the
    // pressed entry then leaves that entry selected alone, and a drag cancels this.
    if (isSelected(index)) {
        pending_ = Pending::SelectAlone;
        return false;
    }
    return replaceWith({index});
}

bool GridSelection::dragOver(int index) {
    // Further events over the same entry are ignored. For example, a Ctrl+drag from 3 to 6 over a
    // base of {8} gives 8, 3, 4, 5, 6.
    if (!buttonDown_ || dragFrom_ < 0 || !valid(index) || index == lastDrag_) return false;
    lastDrag_ = index;
    pending_ = Pending::None;
    current_ = index;
    const std::vector<int> span = run(dragFrom_, index);
    if (!dragAppends_) return replaceWith(span);
    std::vector<int> list = dragBase_;
    for (int i : span)
        if (std::find(dragBase_.begin(), dragBase_.end(), i) == dragBase_.end()) list.push_back(i);
    return replaceWith(list);
}

bool GridSelection::release(int index) {
    if (!buttonDown_) return false;
    buttonDown_ = false;
    const Pending pending = pending_;
    pending_ = Pending::None;
    dragBase_.clear();
    // A release over another entry, or off the cells, drops the pending action.
    if (index < 0 || index != pressed_) return false;
    switch (pending) {
        case Pending::SelectAlone:
            return replaceWith({index});
        case Pending::Remove:
            return remove(index);
        case Pending::None:
            break;
    }
    return false;
}

bool GridSelection::navigate(int target, Qt::KeyboardModifiers modifiers) {
    if (!valid(target)) return false;
    current_ = target;
    // With Shift the anchor stays put, so repeated Shift+arrow keys grow or shrink the run from
    // the same entry.
    if (modifiers.testFlag(Qt::ShiftModifier)) return replaceWith(run(anchor_, target));
    if (modifiers.testFlag(Qt::ControlModifier)) return add(target);
    anchor_ = target;
    return replaceWith({target});
}

}  // namespace platform
