/*
 * Asks the window manager to add or remove the window's _NET_WM_STATE_ABOVE state by sending a
 * client message to the root window, and does nothing while the window is not shown or no X
 * display is open.
 */
#include "ui/fltk_topmost.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace lks::ui {

void setWindowTopmost(Fl_Window& window, bool topmost) {
    if (!window.shown() || !fl_display) return;
    // The window manager's state change message: _NET_WM_STATE with add (1) or remove (0).
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = fl_xid(&window);
    event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = topmost ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // a normal application
    // The request goes to the root window with these masks because the window manager, not the
    // client, changes the state.
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(fl_display);
}

}  // namespace lks::ui
