/*
 * Keeps a copy of every control's state that does not depend on any toolkit, shared between
 * threads under one mutex, plus a revision counter that each change bumps so a front end knows
 * when to refresh its native controls. The constructor creates one ControlState per control-table
 * entry. Every setter goes through change, which edits the entry under the lock and bumps the
 * revision after releasing it. Readers return copies, never references into the map. handleCommand
 * offers each command to the button, check box, combo box and edit box handlers in turn, then asks
 * for a repaint of the options area and flushes the log.
 */
#include "ui/window_model.h"

#include <algorithm>

#include "core/log.h"
#include "core/messages.h"

namespace lks::ui {

// rememberedRange_ starts at the saved RANGE, so turning auto range off before ever turning it on
// restores the current value. Only check boxes take an initial value from their parameter; every
// other kind starts with just its created-enabled flag.
WindowModel::WindowModel() : rememberedRange_(params::RANGE.value()) {
    for (const ControlEntry& c : controlTable()) {
        ControlState s;
        s.enabled = c.createdEnabled;
        if (c.kind == ControlKind::CheckBox) s.checked = static_cast<BoolParameter*>(c.parameter)->value();
        controls_[c.id] = std::move(s);
    }
}

template <class F>
void WindowModel::change(uint16_t id, F&& f) {
    {
        std::lock_guard lock(mutex_);
        auto it = controls_.find(id);
        // An id that is not in the map is logged and nothing changes, so the revision does not
        // move either.
        if (it == controls_.end()) {
            logLine("GetDlgItem failed for ID {}", id);
            return;
        }
        f(it->second);
    }
    revision_.fetch_add(1);
}

void WindowModel::setCheck(uint16_t id, bool checked) {
    change(id, [&](ControlState& s) { s.checked = checked; });
}
void WindowModel::setEnabled(uint16_t id, bool enabled) {
    change(id, [&](ControlState& s) { s.enabled = enabled; });
}
void WindowModel::setEditText(uint16_t id, const std::string& text) {
    change(id, [&](ControlState& s) { s.text = text; });
}
void WindowModel::fillCombo(uint16_t id, const std::vector<std::string>& entries, const std::string& selected) {
    change(id, [&](ControlState& s) {
        s.entries = entries;
        const auto it = std::find(entries.begin(), entries.end(), selected);
        // A selected value that is not among the new entries leaves the combo with no selection
        // (-1).
        s.selected = it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    });
}
void WindowModel::selectCombo(uint16_t id, const std::string& selected) {
    change(id, [&](ControlState& s) {
        const auto it = std::find(s.entries.begin(), s.entries.end(), selected);
        if (it != s.entries.end()) {
            s.selected = static_cast<int>(it - s.entries.begin());
        } else {
            // A value outside the list (an automatic range) is shown as the box's own text.
            s.entries.push_back(selected);
            s.selected = static_cast<int>(s.entries.size() - 1);
        }
    });
}
void WindowModel::setTopmost(bool topmost) {
    {
        std::lock_guard lock(mutex_);
        topmost_ = topmost;
    }
    revision_.fetch_add(1);
}

ControlState WindowModel::control(uint16_t id) const {
    std::lock_guard lock(mutex_);
    auto it = controls_.find(id);
    return it == controls_.end() ? ControlState{} : it->second;
}

bool WindowModel::topmost() const {
    std::lock_guard lock(mutex_);
    return topmost_;
}

std::string WindowModel::blockCandidate() const {
    std::lock_guard lock(mutex_);
    return candidate_;
}

// The handlers short-circuit: the first one that returns true ends the chain. The repaint and the
// log flush below run after an exception too.
bool WindowModel::handleCommand(const Command& command) {
    bool handled = false;
    try {
        handled = handleButton(command) || handleCheckBox(command) || handleComboBox(command) ||
                  handleEditBox(command);
        if (!handled) clearMessage();
    } catch (const std::exception& e) {
        logErrorLine("{} exception {}", "lf_HandleWMCOMMAND", e.what());
        handled = false;
    }
    invalidateArea(kOptionsArea);
    // A user's action is rare: what it logged goes to disk at once, also while no run loop flushes.
    flushLog();
    return handled;
}

}  // namespace lks::ui
