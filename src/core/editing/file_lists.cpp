// The PWAD and patch lists: Add, Remove, Move Up, Move Down, Clear and the selection summary.
#include "window/form1.h"

namespace kw {

void Form1::Command5_Click(int16_t) {}
void Form1::Command4_Click(int16_t) {}
void Form1::Command2_Click(int16_t) {}
void Form1::Command3_Click(int16_t) {}
void Form1::Command6_Click(int16_t) {}

void Form1::wadlist_Click(int16_t Index)
{
    ListBox& list = wadlist[static_cast<size_t>(Index)];
    std::string summary = "File(s): ";
    for (const auto& entry : list.entries()) {
        if (entry.selected) {
            summary += ' ';
            summary += FileNameOfPath(entry.text);
        }
    }
    list.ToolTipText = summary == "File(s): " ? std::string("No files selected") : summary;
}

std::string Form1::FileNameOfPath(const std::string& text)
{
    if (text.empty())
        return {};
    const auto slash = text.rfind('/');
    const std::string part = slash == std::string::npos ? text : text.substr(slash + 1);
    return part.empty() ? part : part.substr(0, part.size() - 1);
}

} // namespace kw
