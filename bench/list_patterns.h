#pragma once

#include <string>
#include <vector>

#include "window/controls.h"

namespace kw::bench {

// The two selections every list command is measured with.
enum Pattern : int { kEverySelected = 0, kEveryOtherSelected = 1 };

inline std::string pwadPath(int i)
{
    return "/home/player/maps/megawad number " + std::to_string(i) + ".wad";
}

// Refills the list through its own setters, so that a view sees the change as any other.
inline void fillList(ListBox& list, int entries, int pattern)
{
    list.Clear();
    for (int i = 0; i < entries; ++i) {
        list.AddItem("\"" + pwadPath(i) + "\"");
        if (pattern == kEverySelected || i % 2 == 0)
            list.setSelected(i, true);
    }
}

// Half the list's size in new files, then as many that are already in a list of half the size.
inline std::vector<std::string> dropPaths(int entries)
{
    std::vector<std::string> paths;
    const int half = entries / 2;
    for (int i = half; i < entries; ++i)
        paths.push_back(pwadPath(i));
    for (int i = 0; i < half; ++i)
        paths.push_back(pwadPath(i));
    return paths;
}

} // namespace kw::bench
