#pragma once

namespace kw {

// From now on Qt's own messages (its warnings, and the fatal one before it aborts) go to standard
// error as the program's own lines do, never waiting for it (platform/own_lines.h): Qt's default
// writes them with a blocking write, which a terminal nobody reads would stop. Their format stays
// Qt's, QT_MESSAGE_PATTERN included.
void routeQtMessages();

} // namespace kw
