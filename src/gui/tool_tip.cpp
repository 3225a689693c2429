#include "tool_tip.h"

#include <algorithm>

namespace kw {

QString shownToolTip(const std::string& text)
{
    // Four bytes a character at the most, so the part shown is converted whole and no more.
    const size_t bytes = static_cast<size_t>(kToolTipShown) * 4;
    QString shown = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(std::min(text.size(), bytes)));
    if (text.size() > bytes || shown.size() > kToolTipShown) {
        shown.truncate(kToolTipShown);
        const qsizetype gap = std::max(shown.lastIndexOf(QLatin1Char(' ')), shown.lastIndexOf(QLatin1Char('\n')));
        if (gap > 0)
            shown.truncate(gap);
        shown += QStringLiteral(" ...");
    }
    return shown;
}

} // namespace kw
