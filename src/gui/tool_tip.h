#pragma once

#include <string>

#include <QString>

namespace kw {

// About how many characters a tooltip shows of a long text: laying out the summary of 32,767 files
// would freeze the window for a second at each hover.
inline constexpr int kToolTipShown = 1000;

// The core's text as a tooltip shows it: a text longer than kToolTipShown characters is cut at the
// last space or line break before that, with " ..." after it.
QString shownToolTip(const std::string& text);

} // namespace kw
