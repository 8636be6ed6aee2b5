#pragma once
// How the rest of the program talks to the main window without knowing what
// draws it: messages posted to the main thread, and control updates. The
// front end (window or headless) installs the implementation at start.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lks {

enum class WindowMessage : uint32_t {
    StartSession = 0x8001,        // WM_APP+1
    EndProgram = 0x8002,          // WM_APP+2
    RepaintMessageArea = 0x8060,  // WM_APP+0x60
    Close = 0x0010,               // the close button (WM_CLOSE)
};

struct Rect {
    int left, top, right, bottom;
};

// Regions of the window other Parts invalidate after changing a status field.
inline constexpr Rect kTitleBand{0, 0, 880, 28};
inline constexpr Rect kStatusArea{0, 28, 880, 112};
inline constexpr Rect kOptionsArea{0, 112, 880, 392};
inline constexpr Rect kParkingBand{0, 392, 880, 448};
inline constexpr Rect kMessageArea{0, 448, 880, 476};

class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual void post(WindowMessage message) = 0;
    virtual void invalidate(const Rect& area) = 0;
    virtual void setCheck(uint16_t controlId, bool checked) = 0;
    virtual void setEditText(uint16_t controlId, const std::string& text) = 0;
    virtual void fillCombo(uint16_t controlId, const std::vector<std::string>& entries, const std::string& selected) = 0;
    virtual void selectCombo(uint16_t controlId, const std::string& selected) = 0;
    virtual void enableControl(uint16_t controlId, bool enabled) = 0;
    virtual void setTopmost(bool topmost) = 0;
};

// Null until a front end installs itself; calls then go nowhere.
void installWindowPort(WindowPort* port);
WindowPort* windowPort();

void postToMainWindow(WindowMessage message);
void invalidateArea(const Rect& area);

}  // namespace lks
