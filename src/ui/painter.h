#pragma once
// What the window draws, separated from how: painting code draws through this
// interface, which the FLTK window implements and tests record.
#include <cstdint>
#include <string>

#include "core/window_port.h"

namespace lks::ui {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kLightBlue{153, 204, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kLimeGreen{50, 205, 50};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kGrey{160, 160, 160};

class Painter {
public:
    virtual ~Painter() = default;
    virtual void fillRect(const Rect& area, Rgb colour) = 0;
    virtual void line(int x1, int y1, int x2, int y2, Rgb colour) = 0;
    virtual void text(int x, int y, const std::string& utf8, Rgb colour) = 0;
};

}  // namespace lks::ui
