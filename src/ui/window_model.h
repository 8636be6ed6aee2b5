#pragma once
// The main window apart from any toolkit: the state of every control, the
// handlers of their commands and the painting. A front end keeps its native
// controls in step with this state (see front_end.h) and forwards each user
// action as a Command.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/painter.h"

namespace lks::ui {

struct ControlState {
    bool enabled = false;
    bool checked = false;
    std::string text;                  // an edit box's text
    std::vector<std::string> entries;  // a combo box's list
    int selected = -1;                 // a combo box's chosen entry
};

// One user action on a control.
struct Command {
    enum class Event { Clicked, Selected, Enter };
    uint16_t id = 0;
    Event event = Event::Clicked;
    int index = -1;    // Selected: the chosen entry
    std::string text;  // Enter: the edit box's text
};

class WindowModel {
public:
    WindowModel();

    // ---- control state: any thread ----
    void setCheck(uint16_t id, bool checked);
    void setEnabled(uint16_t id, bool enabled);
    void setEditText(uint16_t id, const std::string& text);
    void fillCombo(uint16_t id, const std::vector<std::string>& entries, const std::string& selected);
    void selectCombo(uint16_t id, const std::string& selected);
    void setTopmost(bool topmost);
    ControlState control(uint16_t id) const;
    bool topmost() const;
    // Moves on with every change; a front end brings its controls up to date when it moved.
    uint64_t revision() const { return revision_.load(); }

    // ---- main thread ----
    // The buttons, then the check boxes, then the combo boxes; true when one
    // handled the command. Any other command clears the message line. An
    // exception is logged and counts as not handled.
    bool handleCommand(const Command& command);
    void paint(Painter& painter) const;

    // The callsign chosen in the list box, the candidate for "Block".
    std::string blockCandidate() const;
    int rememberedManualRange() const { return rememberedRange_; }

private:
    bool handleButton(const Command& c);
    bool handleCheckBox(const Command& c);
    bool handleComboBox(const Command& c);
    bool handleEditBox(const Command& c);

    void onCheckChanged(BoolParameter& p, bool on);
    void onComboChanged(const ControlEntry& control, int index);
    void onInstallPathEnter(const std::string& text);
    void onCallsignEnter(const std::string& text);
    void onDestinationEnter(const std::string& text);
    void unblock();
    void blockChosen();

    template <class F>
    void change(uint16_t id, F&& f);

    mutable std::mutex mutex_;
    std::map<uint16_t, ControlState> controls_;
    bool topmost_ = false;
    std::atomic<uint64_t> revision_{0};
    std::string candidate_;
    int rememberedRange_ = 0;
};

}  // namespace lks::ui
