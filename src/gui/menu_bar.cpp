#include "menu_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace kw {

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent)
{}

void MenuBar::paintEvent(QPaintEvent* event)
{
    QMenuBar::paintEvent(event);
    // The menu bar has the focus only while it is walked from the keyboard; under the pointer the
    // style's own hover drawing stays.
    QAction* current = activeAction();
    if (!hasFocus() || current == nullptr)
        return;
    const QRect rect = actionGeometry(current);
    if (!event->rect().intersects(rect))
        return;
    QPainter painter(this);
    painter.setClipRect(rect);
    QStyleOptionMenuItem option;
    initStyleOption(&option, current);
    option.rect = rect;
    option.state |= QStyle::State_Selected | QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
}

} // namespace kw
