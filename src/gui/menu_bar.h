#pragma once

#include <functional>

#include <QMenuBar>

class QMenu;

namespace kw {

// The window's menu bar of commands. Walked from the keyboard (Alt, the arrows), its highlighted
// command is drawn as the style draws an item that is open: most styles highlight a menu bar item
// only while its menu is open, and these commands have none. The Menu key and Shift+F10 there ask
// for the highlighted command's menu, which openBelow shows as the bar shows a menu of its own,
// the item drawn as open meanwhile.
class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);

    // Whether the bar is walked from the keyboard, one of its items highlighted.
    bool walked() const;
    // Opens the menu below the item, its first enabled entry current, and returns once it closed.
    // Opened from the walk, Escape goes back to the item and a choice ends the walk, as with a
    // menu bar's own menus.
    void openBelow(QMenu& menu, QAction* item);
    // The item's accessible description, asked for each time a screen reader reads it.
    void describe(QAction* item, std::function<QString()> description);

signals:
    // The Menu key or Shift+F10 on the item walked to.
    void menuKeyPressed(QAction* item);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void endWalk();

    // While a menu opened from the walk is open.
    bool keepingWalk_ = false;
    // The item whose menu is open below it.
    QAction* open_ = nullptr;
};

} // namespace kw
