#pragma once

#include <QRect>

#include "layout.h"

class QGroupBox;
class QWidget;

namespace kw {

// Where the style draws a frame's caption, inside the frame.
QRect captionRect(const QGroupBox* frame);

// What the control needs in its font and style: a label on one line, a field and the drop-down
// their size hints; a button room for its caption inside the style's padding; a frame its caption
// above its controls. A wrapped caption needs nothing: its font shrinks to fit (fitCaption), and
// a list shows fewer entries.
RoomNeeded roomNeeded(const QWidget* control);

} // namespace kw
