#pragma once

#include <span>
#include <vector>

namespace kw {

// Combo2, the project file names, is the core's data alone: no user sees it, so the window has no
// widget for it.
enum class ControlKind { Label, Frame, DropDownList, Button, TextField, List };

// One row of the window table: positions in twips, relative to the parent frame when there is one.
struct ControlRow {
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

extern const ControlRow kLayout[];
extern const int kLayoutCount;

// A control's place in pixels, inside its parent frame when it has one.
struct Placement {
    int left, top, width, height;
    bool operator==(const Placement&) const = default;
};

// What a control's font and style need, in pixels, where the table may give less.
struct RoomNeeded {
    // Its least height.
    int height = 0;
    // A frame's caption: its bottom and the columns it spans, inside the frame. A control of the
    // frame under those columns starts below it.
    int captionBottom = 0;
    int captionLeft = 0;
    int captionRight = 0;
};

struct WindowLayout {
    std::vector<Placement> controls; // in the order of the table
    int clientHeight = 0;
};

// The table in pixels, its rows grown where a control needs more height than the table gives it:
// the room is added at the foot of that control, so whatever stands beside it in the same row
// grows with it, what lies below moves down, the frames around it and the window grow, and the
// widths and left edges stay the table's. needs holds one entry for each row of the table.
WindowLayout layOut(std::span<const ControlRow> table, std::span<const RoomNeeded> needs);

} // namespace kw
