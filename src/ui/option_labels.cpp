// The texts of the options area. They are painted, not controls: each sits
// on its control's row, a check box's to its right, a box's to its left.
#include <fmt/format.h>

#include "core/parameters.h"
#include "ui/main_window_paint.h"

namespace lks::ui {

namespace {
using namespace params;

// Plain is always black. The other two shades read the label's option on every paint.
enum class Shade { Plain, YellowWhenOn, GreyWhenOff };

struct Label {
    int x, row;
    const char* text;
    Shade shade = Shade::Plain;
    // Must be set for every shade except Plain, because shadeOf dereferences it without a check.
    const BoolParameter* option = nullptr;
};

constexpr int kAfterCheck = 16;  // a check box's label starts this far right of the box

// The table order is the painting order; x and row go unchanged to painter.text as the text's
// position.
const Label kLabels[] = {
    {5, 119, "Install path:"},
    {5 + kAfterCheck, 147, "Scan for liveries", Shade::YellowWhenOn, &SCAN_LIVERIES},
    {536 + kAfterCheck, 147, "Prioritize"},
    {652, 147, "Meta:"},
    {748 + kAfterCheck, 147, "Stay on top"},
    {5 + kAfterCheck, 175, "Scan for addon airports", Shade::YellowWhenOn, &SCAN_AIRPORTS},
    {303, 175, "Please mail tblo.zip to tblo@larkspan.invalid"},
    {748 + kAfterCheck, 175, "Nav lights"},
    {5, 203, "Max aircraft matching depth"},
    {263, 203, "Optional:"},
    {323 + kAfterCheck, 203, "Light aircraft", Shade::GreyWhenOff, &LIGHT_AIRCRAFT},
    {430 + kAfterCheck, 203, "Helicopters", Shade::GreyWhenOff, &HELICOPTERS},
    {536 + kAfterCheck, 203, "FighterJets", Shade::GreyWhenOff, &HIGH_PERF_AIRCRAFT},
    {652 + kAfterCheck, 203, "Aerowinx", Shade::YellowWhenOn, &AEROWINX},
    {748 + kAfterCheck, 203, "GUID changes"},
    {5, 231, "Traffic injection"},
    {168, 231, "Radius:"},
    {271, 231, "nm, or"},
    {323 + kAfterCheck, 231, "Auto range"},
    {430, 231, "Ah:"},
    {529, 231, "ft"},
    {572 + kAfterCheck, 231, "AirOnly", Shade::YellowWhenOn, &AIRBORNE_ONLY},
    {5, 259, "Block callsign:"},
    {5, 287, "Collision avoidance"},
    {217 + kAfterCheck, 287, "User ground"},
    {323 + kAfterCheck, 287, "User air"},
    {430 + kAfterCheck, 287, "Live X parked"},
    {185, 315, "Max park (static+live):"},
    {405, 315, "Max live (park incl):"},
    {652 + kAfterCheck, 315, "Straight push backs only"},
    {140, 343, "Destination:"},
    {305, 343, "Range:"},
    {402, 343, "nm"},
    {455, 343, "Height above gnd:"},
    {640, 343, "ft"},
    {5 + kAfterCheck, 371, "ILO", Shade::YellowWhenOn, &INITIAL_LOAD_ONLY},
    {71 + kAfterCheck, 371, "Week"},
    {151 + kAfterCheck, 371, "Soft"},
    {275, 371, "Target: "},
    {514, 371, "Max fit:"},
    {630, 371, "hrs"},
};

Rgb shadeOf(const Label& l) {
    switch (l.shade) {
        case Shade::Plain: break;
        case Shade::YellowWhenOn: return l.option->value() ? kYellow : kBlack;
        case Shade::GreyWhenOff: return l.option->value() ? kBlack : kGrey;
    }
    // Plain breaks out of the switch to this black, as would an out-of-range shade.
    return kBlack;
}
}  // namespace

void paintOptionLabels(Painter& painter, const StatusFields& s) {
    for (const Label& l : kLabels) painter.text(l.x, l.row, l.text, shadeOf(l));
    // Static parking is notable while it places nothing.
    painter.text(5, 315, "Airport parking", parking_percentage.value() == 0 ? kYellow : kBlack);
    painter.text(5, 343,
                 s.staticRefreshPlanned && !INITIAL_LOAD_ONLY.value()
                     ? fmt::format("(next in {} min)", s.staticRefreshCountdown)
                     : std::string("(no next ... )"),
                 kBlack);
}

}  // namespace lks::ui
