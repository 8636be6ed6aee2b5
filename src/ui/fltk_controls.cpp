/*
 * Creates one FLTK widget for each control-table entry and keeps it showing the WindowModel's
 * state for that control. A user action in a widget becomes a Command built from its entry's kind,
 * passed to the onCommand function, and is followed by a forced sync, so the widgets always show
 * the model's answer rather than what FLTK changed on its own. sync skips the work while the
 * model's revision equals the last one shown, unless forced.
 */
#include "ui/fltk_controls.h"
// Xlib's macros (Bool, Status) come last, after every header of ours.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>

namespace lks::ui {

namespace {
constexpr int kTextSize = 12;

// Menu paths treat these characters as markup.
std::string menuLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '/' || c == '\\' || c == '&' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

Fl_Widget* makeWidget(const ControlEntry& c) {
    // Converts the table's corner rectangle to FLTK's x, y, width and height: {217, 195, 267, 217}
    // becomes 217, 195, 50, 22.
    const int x = c.place.left, y = c.place.top, w = c.place.right - c.place.left, h = c.place.bottom - c.place.top;
    switch (c.kind) {
        case ControlKind::CheckBox: {
            auto* b = new Fl_Check_Button(x, y, w, h);
            b->box(FL_NO_BOX);
            b->down_box(FL_DOWN_BOX);
            return b;
        }
        case ControlKind::ComboBox: {
            auto* choice = new Fl_Choice(x, y, w, h);
            choice->textsize(kTextSize);
            return choice;
        }
        case ControlKind::EditBox: {
            auto* input = new Fl_Input(x, y, w, h);
            input->textsize(kTextSize - 1);
            // The callback fires on every Enter, even with unchanged text, so each Enter yields an
            // Enter command.
            input->when(FL_WHEN_ENTER_KEY_ALWAYS);
            return input;
        }
        case ControlKind::Button: {
            auto* b = new Fl_Button(x, y, w, h);
            // copy_label keeps FLTK's own copy, so the label does not depend on the caption
            // string.
            b->copy_label(c.caption.c_str());
            b->labelsize(kTextSize);
            return b;
        }
    }
    return nullptr;
}
}  // namespace

FltkControls::FltkControls(WindowModel& model, std::function<void(const Command&)> onCommand)
    : model_(model), onCommand_(std::move(onCommand)) {
    // Reserving the full size keeps emplace_back from moving entries, whose addresses become the
    // callbacks' data.
    entries_.reserve(controlTable().size());
    for (const ControlEntry& c : controlTable()) {
        Entry& e = entries_.emplace_back();
        e.control = &c;
        e.owner = this;
        e.widget = makeWidget(c);
    }
    // Callbacks point into entries_, which no longer grows.
    for (Entry& e : entries_) e.widget->callback(&FltkControls::onWidget, &e);
    // Forced so the widgets show the model at once, whatever the starting revision.
    sync(true);
}

void FltkControls::onWidget(Fl_Widget* widget, void* data) {
    auto& e = *static_cast<Entry*>(data);
    Command command;
    command.id = e.control->id;
    switch (e.control->kind) {
        case ControlKind::CheckBox: command.event = Command::Event::Clicked; break;
        case ControlKind::Button: command.event = Command::Event::Clicked; break;
        case ControlKind::ComboBox:
            command.event = Command::Event::Selected;
            // The chosen item's index, -1 when nothing is chosen.
            command.index = static_cast<Fl_Choice*>(widget)->value();
            break;
        case ControlKind::EditBox:
            command.event = Command::Event::Enter;
            command.text = static_cast<Fl_Input*>(widget)->value();
            break;
    }
    e.owner->onCommand_(command);
    // The model decides what the controls show, also for the box FLTK just toggled.
    e.owner->sync(true);
}

void FltkControls::sync(bool force) {
    const uint64_t revision = model_.revision();
    // shownRevision_ starts at ~0, so the first unforced sync also runs unless the model's
    // revision is that value.
    if (!force && revision == shownRevision_) return;
    shownRevision_ = revision;
    for (Entry& e : entries_) apply(e, model_.control(e.control->id));
}

void FltkControls::apply(Entry& e, const ControlState& s) {
    if (s.enabled && !e.widget->active()) e.widget->activate();
    if (!s.enabled && e.widget->active()) e.widget->deactivate();
    switch (e.control->kind) {
        case ControlKind::CheckBox: static_cast<Fl_Check_Button*>(e.widget)->value(s.checked ? 1 : 0); break;
        case ControlKind::ComboBox: {
            auto* choice = static_cast<Fl_Choice*>(e.widget);
            // Items are rebuilt only when the list differs from the one last shown.
            if (s.entries != e.shownEntries) {
                choice->clear();
                for (const std::string& entry : s.entries) choice->add(menuLabel(entry).c_str());
                e.shownEntries = s.entries;
            }
            // An out-of-range selection such as -1 leaves the current choice as it is.
            if (s.selected >= 0 && s.selected < choice->size()) choice->value(s.selected);
            break;
        }
        case ControlKind::EditBox:
            // Only a new text from the model replaces what the user is typing.
            if (s.text != e.shownText) {
                static_cast<Fl_Input*>(e.widget)->value(s.text.c_str());
                e.shownText = s.text;
            }
            break;
        case ControlKind::Button: break;
    }
    e.widget->redraw();
}

}  // namespace lks::ui
