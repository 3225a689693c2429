/*
 * Draws the closed box's name cut to fit and sizes the open list to its names. shownText measures
 * the style's edit field and cuts the name; paintEvent draws that text and updateToolTip compares
 * it with the whole name, so the two agree on whether it is cut. showPopup sets the list's width
 * first and corrects the popup once Qt has placed it.
 */
#include "project_combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace kw {

QString elidedAtEnd(const QFontMetrics& metrics, const QString& name, int width, Qt::LayoutDirection direction)
{
    QString shown = metrics.elidedText(name, Qt::ElideRight, width);
    const bool rightToLeft = name.isRightToLeft();
    // The "…" has no direction of its own and at the edge would follow the window's; the mark
    // after it keeps it with the name. A name that fits is returned unchanged, which updateToolTip
    // relies on.
    if (shown != name && rightToLeft != (direction == Qt::RightToLeft))
        shown += rightToLeft ? QChar(0x200F) : QChar(0x200E);
    return shown;
}

ProjectComboBox::ProjectComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &ProjectComboBox::updateToolTip);
}

QString ProjectComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Styles draw the name inside the field's frame (Adwaita by 4 pixels a side): cut to the field's
    // whole width, the name would lose its "…" to the clip.
    const int frame = style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, this);
    return elidedAtEnd(fontMetrics(), option.currentText, field.width() - 2 * frame, layoutDirection());
}

void ProjectComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ProjectComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void ProjectComboBox::updateToolTip()
{
    const QString whole = currentText();
    const QString tip = shownText() == whole ? QString() : whole;
    if (toolTip() != tip)
        setToolTip(tip);
}

void ProjectComboBox::showPopup()
{
    // Measured when the list opens, not at every change of a list of up to 32,767 names.
    const QFontMetrics metrics = view()->fontMetrics();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(row)));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view()->verticalScrollBar());
    // With a widest name of 300, a scroll bar of 15 and a frame of 1, this is 300 + 15 + 2 + 16 =
    // 333 pixels.
    const int wanted = widest + scrollBar + 2 * view()->frameWidth() + 16;
    const QRect room = screen() ? screen()->availableGeometry() : QRect();
    view()->setMinimumWidth(std::max(room.isValid() ? std::min(wanted, room.width()) : wanted, width()));
    // A name wider than the screen is cut at its end there too.
    view()->setTextElideMode(Qt::ElideRight);
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    // The popup's window can be wider than the view inside it. The view's minimum gives up the
    // excess, and the layout is activated so that the old minimum no longer holds the window wide.
    if (room.isValid() && popup->width() > room.width()) {
        view()->setMinimumWidth(view()->minimumWidth() - (popup->width() - room.width()));
        if (popup->layout())
            popup->layout()->activate();
        popup->setGeometry(room.left(), popup->y(), room.width(), popup->height());
    } else if (room.isValid() && popup->geometry().right() > room.right()) {
        // QRect's right() is the last pixel inside: for a right edge of 1919 and a width of 300,
        // the popup starts at 1620.
        popup->move(room.right() - popup->width() + 1, popup->y());
    }
}

} // namespace kw
