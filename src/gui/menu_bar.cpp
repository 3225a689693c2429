#include "menu_bar.h"

#include <utility>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QWindow>

namespace kw {
namespace {

// A caption as it reads without its access key's mark: "&Play" is "Play", "&&" an ampersand.
QString withoutAccessMark(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

// A command of the menu bar as a screen reader finds it, as Qt shows the others, with a
// description made as it is asked for.
class DescribedItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DescribedItem(QMenuBar* bar, QAction* item, std::function<QString()> description)
        : bar_(bar), item_(item), description_(std::move(description))
    {}

    bool isValid() const override { return bar_ && item_; }
    QObject* object() const override { return item_; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name:
            return withoutAccessMark(item_->text());
        case QAccessible::Description:
            return description_();
        case QAccessible::Accelerator:
            return QKeySequence::mnemonic(item_->text()).toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        return bar_->actionGeometry(item_).translated(bar_->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.invisible = !bar_->isVisible() || !item_->isVisible();
        state.focused = bar_->activeAction() == item_;
        state.hotTracked = bar_->style()->styleHint(QStyle::SH_Menu_MouseTracking);
        state.disabled = !item_->isEnabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && item_->isEnabled())
            item_->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenuBar> bar_;
    QPointer<QAction> item_;
    std::function<QString()> description_;
};

} // namespace

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent)
{}

bool MenuBar::walked() const
{
    // The menu bar has the focus only while it is walked from the keyboard.
    return hasFocus() && activeAction() != nullptr;
}

void MenuBar::openBelow(QMenu& menu, QAction* item)
{
    keepingWalk_ = walked();
    // Emitted before the entry's own handler runs, which then finds the focus where it was.
    if (keepingWalk_)
        connect(&menu, &QMenu::triggered, this, &MenuBar::endWalk);
    // Where the bar opens its own menus: below the item, from its leading edge.
    const QRect place = actionGeometry(item);
    const int width = menu.sizeHint().width();
    open_ = item;
    update(place);
    menu.popup(mapToGlobal(QPoint(isRightToLeft() ? place.right() + 1 - width : place.left(), place.bottom() + 1)));
    // The first enabled entry is made current as the Down key makes it, so that a submenu first in
    // line stays closed.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &down);
    QEventLoop open;
    connect(&menu, &QMenu::aboutToHide, &open, &QEventLoop::quit);
    open.exec();
    keepingWalk_ = false;
    open_ = nullptr;
    update(place);
}

void MenuBar::describe(QAction* item, std::function<QString()> description)
{
    // Qt makes one interface per object and keeps it: the one made already, if any, goes first.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(item))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    QAccessible::registerAccessibleInterface(new DescribedItem(this, item, std::move(description)));
}

void MenuBar::endWalk()
{
    // As losing the focus ends it: the focus goes back where it was before the walk.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QMenuBar::focusOutEvent(&out);
}

bool MenuBar::event(QEvent* event)
{
    // The Menu key comes as a key press too, which opens the item's menu; the platform's context
    // menu event for it is placed at the pointer, wherever that is.
    if (event->type() == QEvent::ContextMenu && walked() &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        return true;
    }
    return QMenuBar::event(event);
}

void MenuBar::focusOutEvent(QFocusEvent* event)
{
    // A menu opened from the walk leaves it as it is while the menu is open.
    if (keepingWalk_ && event->reason() == Qt::PopupFocusReason)
        return;
    QMenuBar::focusOutEvent(event);
}

void MenuBar::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey =
        event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && walked()) {
        emit menuKeyPressed(activeAction());
        return;
    }
    QMenuBar::keyPressEvent(event);
}

void MenuBar::paintEvent(QPaintEvent* event)
{
    QMenuBar::paintEvent(event);
    // Under the pointer the style's own hover drawing stays.
    QAction* current = open_ != nullptr ? open_ : walked() ? activeAction() : nullptr;
    if (current == nullptr)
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
