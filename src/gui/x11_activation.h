#pragma once

#include <QByteArray>

class QWidget;

namespace kw {

// Brings the window to the front on X11 for a later start of the program, with that start's
// startup id (the desktop's token, "..._TIME<n>"); does nothing on another display.
void activateOnX11(QWidget* window, const QByteArray& token);

} // namespace kw
