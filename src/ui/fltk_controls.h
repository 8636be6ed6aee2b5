#pragma once
// The FLTK widgets of the options area, built from the control table and kept
// in step with the window model. Only the FLTK front end includes this.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/window_model.h"

class Fl_Widget;

namespace lks::ui {

class FltkControls {
public:
    // Creates every widget inside the group being built (between begin() and end()).
    FltkControls(WindowModel& model, std::function<void(const Command&)> onCommand);
    // Brings the widgets up to date with the model; `force` also when its revision has not moved.
    void sync(bool force = false);

private:
    struct Entry {
        const ControlEntry* control = nullptr;
        Fl_Widget* widget = nullptr;
        FltkControls* owner = nullptr;
        std::string shownText;
        std::vector<std::string> shownEntries;
    };
    static void onWidget(Fl_Widget* widget, void* entry);
    void apply(Entry& e, const ControlState& s);

    WindowModel& model_;
    std::function<void(const Command&)> onCommand_;
    std::vector<Entry> entries_;
    uint64_t shownRevision_ = ~0ull;
};

}  // namespace lks::ui
