#pragma once

namespace kw {

// Combo2, the project file names, is the core's data alone: no user sees it, so the window has no
// widget for it.
enum class ControlKind { Label, Frame, DropDownList, Button, TextField, List };

// One row of the window table: positions in twips, relative to the parent frame when there is one.
struct ControlSpec {
    const char* name; // object name; control arrays carry their index: "Command5_0"
    ControlKind kind;
    const char* caption;
    const char* parent; // frame name, or nullptr for the window
    int left, top, width, height;
};

// Client area of the window, in twips.
inline constexpr int kClientWidthTwips = 7245;
inline constexpr int kClientHeightTwips = 5700;

// 15 twips make one pixel at 96 dots per inch; Qt scales logical pixels with the screen.
constexpr int pixels(int twips)
{
    return (twips + 7) / 15;
}

extern const ControlSpec kLayout[];
extern const int kLayoutCount;

} // namespace kw
