#include "layout.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "window/form1.h"

namespace kw {

using K = ControlKind;

const ControlRow kLayout[] = {
    {"Label2", K::Label, kBuiltInProjectName, nullptr, 0, 0, 7215, 315},
    {"Frame1", K::Frame, "Project Name", nullptr, 0, 300, 2475, 1035},
    {"Combo1", K::DropDownList, "", "Frame1", 60, 180, 2355, 315},
    {"Command8", K::Button, "N&ew...", "Frame1", 60, 600, 795, 315},
    {"Command9", K::Button, "Re&name", "Frame1", 840, 600, 795, 315},
    {"Command11", K::Button, "&Delete", "Frame1", 1620, 600, 795, 315},
    {"Frame3", K::Frame, "Name of ZDoom.exe and IWAD", nullptr, 2520, 300, 4695, 1035},
    {"exePath", K::TextField, "", "Frame3", 60, 240, 3555, 315},
    {"Command1", K::Button, "&EXE", "Frame3", 3660, 240, 915, 315},
    {"IWAD", K::TextField, "", "Frame3", 60, 600, 3555, 315},
    {"Command10", K::Button, "I&WAD", "Frame3", 3660, 600, 915, 315},
    {"Frame2", K::Frame, "Custom PWADs", nullptr, 0, 1320, 7215, 1755},
    {"wadlist_0", K::List, "", "Frame2", 120, 180, 5595, 1500},
    {"Command5_0", K::Button, "&1 Add", "Frame2", 5760, 180, 1395, 315},
    {"Command4_0", K::Button, "&2 Remove", "Frame2", 5760, 480, 1395, 315},
    {"Command2_0", K::Button, "&3 Move Up", "Frame2", 5760, 780, 1395, 315},
    {"Command3_0", K::Button, "&4 Move Down", "Frame2", 5760, 1080, 1395, 315},
    {"Command6_0", K::Button, "&5 Clear", "Frame2", 5760, 1380, 1395, 315},
    {"Frame4", K::Frame, "DeHackEd Patch", nullptr, 0, 3060, 7215, 1785},
    {"wadlist_1", K::List, "", "Frame4", 60, 180, 5655, 1500},
    {"Command5_1", K::Button, "&6 Add", "Frame4", 5760, 180, 1395, 315},
    {"Command4_1", K::Button, "&7 Remove", "Frame4", 5760, 480, 1395, 315},
    {"Command2_1", K::Button, "&8 Move Up", "Frame4", 5760, 780, 1395, 315},
    {"Command3_1", K::Button, "&9 Move Down", "Frame4", 5760, 1080, 1395, 315},
    {"Command6_1", K::Button, "&0 Clear", "Frame4", 5760, 1380, 1395, 315},
    {"Frame5", K::Frame, "Additional Parameters", nullptr, 0, 4860, 7215, 795},
    {"Text1", K::TextField, "", "Frame5", 120, 240, 4755, 375},
    {"Label1", K::Label, "Here you can add any last-minute parameters that are not supported by Wadbrook.", "Frame5",
     4980, 120, 2175, 615},
};

// Taken here because the header declares the array without its size, so sizeof works only where
// the rows are.
const int kLayoutCount = static_cast<int>(sizeof kLayout / sizeof kLayout[0]);

WindowLayout layOut(std::span<const ControlRow> table, std::span<const RoomNeeded> needs)
{
    // Every control's top and bottom in the window, in the table's pixels.
    struct Span {
        int top, bottom, parent;
    };
    std::vector<Span> spans;
    spans.reserve(table.size());
    for (const ControlRow& row : table) {
        int parent = -1;
        int parentTop = 0;
        if (row.parent != nullptr) {
            for (size_t i = 0; i < spans.size(); ++i) {
                if (std::string_view(table[i].name) == row.parent) {
                    parent = static_cast<int>(i);
                    parentTop = spans[i].top;
                }
            }
        }
        const int top = parentTop + pixels(row.top);
        spans.push_back({top, top + pixels(row.height), parent});
    }

    // Each need as a stretch of the window's height that must grow by at least so much: a control's
    // own, from its top to its bottom, and a frame's caption, from the frame's top to the top of a
    // control under it.
    struct Demand {
        int from, to, extra;
    };
    std::vector<Demand> demands;
    for (size_t i = 0; i < table.size(); ++i) {
        const int height = spans[i].bottom - spans[i].top;
        if (needs[i].height > height)
            demands.push_back({spans[i].top, spans[i].bottom, needs[i].height - height});
        const int parent = spans[i].parent;
        if (parent < 0)
            continue;
        const RoomNeeded& frame = needs[static_cast<size_t>(parent)];
        const int left = pixels(table[i].left);
        const int top = spans[i].top - spans[static_cast<size_t>(parent)].top;
        if (top < frame.captionBottom && left < frame.captionRight && left + pixels(table[i].width) > frame.captionLeft)
            demands.push_back({spans[static_cast<size_t>(parent)].top, spans[i].top, frame.captionBottom - top});
    }

    // Room goes in at the foot of each stretch, taken by the order of their feet, and only as much
    // as the room added within it so far leaves short: the least the window grows by.
    std::sort(demands.begin(), demands.end(), [](const Demand& a, const Demand& b) { return a.to < b.to; });
    std::vector<std::pair<int, int>> added; // where, how much; by where
    const auto addedWithin = [&added](int from, int to) {
        int sum = 0;
        for (const auto& [at, extra] : added) {
            if (at > from && at <= to)
                sum += extra;
        }
        return sum;
    };
    for (const Demand& demand : demands) {
        const int missing = demand.extra - addedWithin(demand.from, demand.to);
        if (missing > 0)
            added.emplace_back(demand.to, missing);
    }
    // A point moves down by the room added above it or at it.
    const auto moved = [&](int y) { return y + addedWithin(std::numeric_limits<int>::min(), y); };

    WindowLayout layout;
    layout.controls.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const int parentTop = spans[i].parent < 0 ? 0 : moved(spans[static_cast<size_t>(spans[i].parent)].top);
        const int top = moved(spans[i].top);
        layout.controls.push_back(
            {pixels(table[i].left), top - parentTop, pixels(table[i].width), moved(spans[i].bottom) - top});
    }
    layout.clientHeight = moved(pixels(kClientHeightTwips));
    return layout;
}

} // namespace kw
