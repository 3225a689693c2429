#pragma once

#include <QMenuBar>

namespace kw {

// The window's menu bar of commands. Walked from the keyboard (Alt, the arrows), its highlighted
// command is drawn as the style draws an item that is open: most styles highlight a menu bar item
// only while its menu is open, and these commands have none.
class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit MenuBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kw
