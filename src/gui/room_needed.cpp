/*
 * Measures controls by asking Qt's live style and font rather than using fixed sizes. The
 * measuring function picks a rule by the control's class, and for a group box it takes the
 * caption's rectangle from the helper above it.
 */
#include "room_needed.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace kw {

QRect captionRect(const QGroupBox* frame)
{
    QStyleOptionGroupBox option;
    // Copies only the general widget state, such as rectangle, font metrics and direction; the
    // caption and its alignment must be set by hand or the style would measure an empty title.
    option.initFrom(frame);
    option.text = frame->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = frame->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

RoomNeeded roomNeeded(const QWidget* control)
{
    RoomNeeded room;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->wordWrap())
            room.height = label->sizeHint().height();
    } else if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control)) {
        room.height = control->sizeHint().height();
    } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        // Some styles ask for buttons taller than any caption needs; the caption's line, with its
        // access key's underline, needs only to fit within the style's padding.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // Current height less contents leaves the padding: 30 high with 20 of contents and a 16
        // line gives 26.
        room.height = button->height() - contents.height() + button->fontMetrics().height();
    } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
        const QRect caption = captionRect(frame);
        // QRect's bottom() is top + height - 1, so a caption at 0, 17 high, gives 16 + 1 = 17, the
        // first row below it.
        room.captionBottom = caption.bottom() + 1;
        room.captionLeft = caption.left();
        room.captionRight = caption.right() + 1;
    }
    return room;
}

} // namespace kw
