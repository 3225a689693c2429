#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include "gui_fixture.h"

namespace kw::test {
namespace {

class PlayCommandWindow : public WindowTest {
protected:
    QMenuBar* bar() const { return window->menuBar(); }
    QPoint playAt() const { return bar()->actionGeometry(widget<QAction>("play_click")).center(); }

    // The tooltip the pointer gets when it rests on Play, as the text it shows.
    QString hoverPlay()
    {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, playAt(), bar()->mapToGlobal(playAt()));
        QApplication::sendEvent(bar(), &help);
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        return shown.toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    }

    // Right-clicks Play and, once its menu is up, runs act on it.
    void rightClickPlay(const std::function<void(QMenu*)>& act)
    {
        bool shown = false;
        QTimer::singleShot(50, qApp, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            shown = menu != nullptr;
            if (menu) {
                act(menu);
                menu->close();
            }
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, playAt(), bar()->mapToGlobal(playAt()));
        QApplication::sendEvent(bar(), &click);
        EXPECT_TRUE(shown) << "no menu opened on Play";
    }
};

// Catches Play's tooltip not showing the command line Play would start now (the port, "@" and the
// response file, then its lines), a path's text read as markup, and a tooltip of no use when no
// port is chosen.
TEST_F(PlayCommandWindow, TheTooltipShowsTheCommandLineAndTheResponseFile)
{
    start();
    form->exePath.Text = storedPath("/games/my port");
    form->IWAD.Text = storedPath("/iwads/<b>doom2</b>.wad");
    form->wadlist[0].AddItem(storedPath("/maps/a map.wad"));
    form->Text1.Text = "-warp 1 1";
    EXPECT_EQ(hoverPlay(), QStringLiteral("'/games/my port' '@") + QString::fromLocal8Bit(dir->path()) +
                               QStringLiteral("/whatever.rsp'\n-iwad \"/iwads/<b>doom2</b>.wad\"\n"
                                              "-file \"/maps/a map.wad\"\n-warp 1 1"));
    form->exePath.Text.clear();
    EXPECT_EQ(hoverPlay(), QStringLiteral("No Doom executable is chosen yet: choose one with the EXE button."));
}

// Catches the tooltip of a project of thousands of files carrying the whole command line (the
// window would take a second to lay it out at each hover), a cut that loses the line's start, and a
// copy that is cut as the tooltip is or differs from the line Play would start.
TEST_F(PlayCommandWindow, TheTooltipIsCutAndTheCopyIsWhole)
{
    start();
    form->exePath.Text = storedPath("/usr/games/woof");
    form->IWAD.Text = storedPath("/iwads/doom2.wad");
    for (int i = 0; i < 5000; ++i)
        form->wadlist[0].AddItem(storedPath("/maps/map" + std::to_string(i) + ".wad"));
    const QString tip = hoverPlay();
    EXPECT_LE(tip.size(), 1004);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("/usr/games/woof -iwad /iwads/doom2.wad -file /maps/map0.wad ")))
        << tip.left(100).toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" ..."))) << tip.right(100).toStdString();

    QApplication::clipboard()->clear();
    rightClickPlay([](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* copy = menu->actions().front();
        EXPECT_EQ(copy->text(), QStringLiteral("Copy Command Line"));
        EXPECT_TRUE(copy->isEnabled());
        copy->trigger();
    });
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, form->playCommandLine().commandLine);
    EXPECT_TRUE(copied.ends_with(" /maps/map4999.wad")) << copied.substr(copied.size() - 60);

    // Nothing to copy without a port.
    form->exePath.Text.clear();
    rightClickPlay([](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_FALSE(menu->actions().front()->isEnabled());
    });
}

} // namespace
} // namespace kw::test
