#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QTimer>
#include <QTest>
#include <QToolTip>

#include "gui_fixture.h"
#include "support/wad_builder.h"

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

    // Play as a screen reader finds it: the menu bar's first item.
    QAccessibleInterface* accessiblePlay() const
    {
        QAccessibleInterface* menuBar = QAccessible::queryAccessibleInterface(bar());
        return menuBar != nullptr && menuBar->childCount() > 0 ? menuBar->child(0) : nullptr;
    }

    // A child menu or action of Play's menu by its object name.
    template <class T>
    static T* item(QMenu* menu, const QString& name)
    {
        T* found = menu->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // An action's rich-text tooltip as the text it shows.
    static QString shownText(const QString& toolTip)
    {
        QTextDocument shown;
        shown.setHtml(toolTip);
        return shown.toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    }
    // The captions of a menu's actions, separators as "-".
    static QStringList captions(const QMenu* menu)
    {
        QStringList shown;
        for (const QAction* action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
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
        QAction* copy = menu->actions().front();
        EXPECT_EQ(copy->objectName(), QStringLiteral("copyCommandLine_click"));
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
        EXPECT_EQ(menu->actions().front()->objectName(), QStringLiteral("copyCommandLine_click"));
        EXPECT_FALSE(menu->actions().front()->isEnabled());
    });
}

// Catches Play's accessible description not being the line its tooltip shows (empty, as Qt leaves
// a menu bar item's, or marked up, or cut otherwise), one that keeps an old line after the fields
// changed, and Play read otherwise than Qt reads the menu bar's other items: its name, role,
// place, focus while walked to, and the action that plays.
TEST_F(PlayCommandWindow, PlaysAccessibleDescriptionIsTheLineItsTooltipShows)
{
    start();
    services.script.shell = [](const ProcessStart&) { return 4242L; };
    services.script.isRunning = [](long) { return false; };
    QAccessibleInterface* play = accessiblePlay();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->object(), widget<QAction>("play_click"));
    EXPECT_EQ(play->role(), QAccessible::MenuItem);
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Play"));
    EXPECT_EQ(play->parent()->object(), bar());
    EXPECT_EQ(play->rect(),
              bar()->actionGeometry(widget<QAction>("play_click")).translated(bar()->mapToGlobal(QPoint())));
    EXPECT_FALSE(play->state().focused);
    EXPECT_EQ(play->text(QAccessible::Description),
              QStringLiteral("No Doom executable is chosen yet: choose one with the EXE button."));

    // Made as it is asked for: no refresh of the window comes between.
    form->exePath.Text = storedPath("/games/my port");
    form->IWAD.Text = storedPath("/iwads/<b>doom2</b>.wad");
    form->Text1.Text = "-warp 1 1";
    EXPECT_EQ(play->text(QAccessible::Description), hoverPlay());
    EXPECT_EQ(play->text(QAccessible::Description),
              QStringLiteral("'/games/my port' '@") + QString::fromLocal8Bit(dir->path()) +
                  QStringLiteral("/whatever.rsp'\n-iwad \"/iwads/<b>doom2</b>.wad\"\n-warp 1 1"));

    // Cut as the tooltip is, without the tooltip's breaks of its long lines.
    form->exePath.Text = storedPath("/usr/games/woof");
    for (int i = 0; i < 5000; ++i)
        form->wadlist[0].AddItem(storedPath("/maps/map" + std::to_string(i) + ".wad"));
    const QString cut = play->text(QAccessible::Description);
    EXPECT_LE(cut.size(), 1004);
    EXPECT_FALSE(cut.contains(QLatin1Char('\n')));
    EXPECT_TRUE(cut.endsWith(QStringLiteral(" ..."))) << cut.right(100).toStdString();
    EXPECT_EQ(cut, hoverPlay().replace(QLatin1Char('\n'), QLatin1Char(' ')));

    window->activateWindow();
    QTest::keyClick(widget<QWidget>("Combo1"), Qt::Key_Alt);
    EXPECT_TRUE(play->state().focused);
    QTest::keyClick(bar(), Qt::Key_Escape);

    QAccessibleActionInterface* actions = play->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(services.script.started.size(), 1u);
    EXPECT_EQ(services.script.started[0].program, "/usr/games/woof");
}

// Catches "Play from" missing the project's maps or their names (an '&' in a name taken for an
// access key), a map the port can't start offered as if it could, a skipped file going unnamed, a
// map item whose tooltip is not the line it starts, a skill that is not kept between two openings
// of the menu or that reaches Play itself, and a map item that starts anything but Play's start
// with the map's options last.
TEST_F(PlayCommandWindow, PlayFromListsTheMapsAndStartsAtTheOneChosen)
{
    writeBytes(dir->file("game.wad"), WadBuilder("IWAD")
                                          .classicMap("MAP01")
                                          .classicMap("MAP07")
                                          .lump("DEHACKED", "[STRINGS]\nHUSTR_7 = level 7: Dead & Simple\n")
                                          .bytes());
    writeBytes(dir->file("hub.wad"), WadBuilder().textMap("HUB").bytes());
    start();
    services.script.shell = [](const ProcessStart&) { return 4242L; };
    services.script.isRunning = [](long) { return false; };
    form->exePath.Text = storedPath("/usr/games/chocolate-doom");
    form->IWAD.Text = storedPath(dir->file("game.wad"));
    form->wadlist[0].AddItem(storedPath(dir->file("hub.wad")));
    form->wadlist[0].AddItem(storedPath(dir->file("gone.wad")));
    form->Text1.Text = "-nosound";
    const QString play = hoverPlay();

    rightClickPlay([this](QMenu* menu) {
        EXPECT_TRUE(menu->toolTipsVisible());
        EXPECT_EQ(captions(menu), (QStringList {QStringLiteral("Copy Command Line"), QStringLiteral("Play from"),
                                                QStringLiteral("Skill"), QStringLiteral("-"),
                                                QStringLiteral("Keep this project's saves apart")}));
        auto* from = item<QMenu>(menu, QStringLiteral("playFromMenu"));
        ASSERT_NE(from, nullptr);
        EXPECT_TRUE(from->toolTipsVisible());
        EXPECT_EQ(captions(from),
                  (QStringList {QStringLiteral("MAP01"), QStringLiteral("MAP07  Dead && Simple"), QStringLiteral("HUB"),
                                QStringLiteral("-"), QStringLiteral("Not read: gone.wad")}));
        auto* hub = item<QAction>(from, QStringLiteral("playFrom_HUB"));
        EXPECT_FALSE(hub->isEnabled());
        EXPECT_EQ(hub->toolTip(), QStringLiteral("chocolate-doom starts a map by its number (-warp), and HUB has "
                                                 "none: a port of the ZDoom family starts it by its name."));
        auto* gone = item<QAction>(from, QStringLiteral("playFromSkipped"));
        EXPECT_FALSE(gone->isEnabled());
        EXPECT_TRUE(gone->toolTip().startsWith(QString::fromStdString(dir->file("gone.wad") + "\n")))
            << gone->toolTip().toStdString();

        auto* skills = item<QMenu>(menu, QStringLiteral("skillMenu"));
        EXPECT_EQ(captions(skills),
                  (QStringList {QStringLiteral("the port's default"), QStringLiteral("I'm too young to die"),
                                QStringLiteral("Hey, not too rough"), QStringLiteral("Hurt me plenty"),
                                QStringLiteral("Ultra-Violence"), QStringLiteral("Nightmare!")}));
        EXPECT_TRUE(item<QAction>(skills, QStringLiteral("skill_0"))->isChecked());
        item<QAction>(skills, QStringLiteral("skill_4"))->trigger();
    });
    EXPECT_EQ(form->playFromSkill, 4);
    // Play's own line and start know nothing of the skill.
    EXPECT_EQ(hoverPlay(), play);

    rightClickPlay([this](QMenu* menu) {
        EXPECT_TRUE(item<QAction>(menu, QStringLiteral("skill_4"))->isChecked());
        EXPECT_FALSE(item<QAction>(menu, QStringLiteral("skill_0"))->isChecked());
        auto* map07 = item<QAction>(menu, QStringLiteral("playFrom_MAP07"));
        map07->hover();
        // The line Play starts, then the map's options; the tooltip breaks it at a space.
        const auto quoted = [this](const char* name) { return "'" + dir->file(name) + "'"; };
        EXPECT_EQ(shownText(map07->toolTip()).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString(),
                  "/usr/games/chocolate-doom -iwad " + quoted("game.wad") + " -file " + quoted("hub.wad") + " " +
                      quoted("gone.wad") + " -nosound -warp 7 -skill 4");
        map07->trigger();
    });
    ASSERT_EQ(services.script.started.size(), 1u);
    const std::vector<std::string>& arguments = services.script.started[0].arguments;
    EXPECT_EQ(std::vector<std::string>(arguments.end() - 5, arguments.end()),
              (std::vector<std::string> {"-nosound", "-warp", "7", "-skill", "4"}));
    EXPECT_TRUE(services.script.messages.empty()) << promptsOf(services.script.messages);
}

// Catches a long list in one menu taller than the screen, and a menu that reads the files once
// (at start-up, or at its first opening) and so misses a file made or changed since.
TEST_F(PlayCommandWindow, MapsAreReadAtEachOpeningAndGroupedWhenMany)
{
    start();
    form->exePath.Text = storedPath("/usr/games/woof");
    form->IWAD.Text = storedPath(dir->file("doom.wad"));
    rightClickPlay([](QMenu* menu) {
        auto* from = item<QMenu>(menu, QStringLiteral("playFromMenu"));
        EXPECT_EQ(captions(from), (QStringList {QStringLiteral("No maps found in the project's files"),
                                                QStringLiteral("-"), QStringLiteral("Not read: doom.wad")}));
        EXPECT_FALSE(item<QAction>(from, QStringLiteral("playFromNone"))->isEnabled());
    });

    WadBuilder wad("IWAD");
    for (int episode = 1; episode <= 4; ++episode)
        for (int map = 1; map <= 9; ++map)
            wad.classicMap("E" + std::to_string(episode) + "M" + std::to_string(map));
    writeBytes(dir->file("doom.wad"), wad.bytes());
    rightClickPlay([](QMenu* menu) {
        auto* from = item<QMenu>(menu, QStringLiteral("playFromMenu"));
        EXPECT_EQ(captions(from), (QStringList {QStringLiteral("Episode 1"), QStringLiteral("Episode 2"),
                                                QStringLiteral("Episode 3"), QStringLiteral("Episode 4")}));
        auto* third = item<QMenu>(from, QStringLiteral("playFromGroup_2"));
        ASSERT_NE(third, nullptr);
        EXPECT_TRUE(third->toolTipsVisible());
        EXPECT_EQ(third->actions().size(), 9);
        EXPECT_EQ(third->actions().front()->objectName(), QStringLiteral("playFrom_E3M1"));
    });
}

// Catches the check item not showing what the parameters hold, changing them other than by the
// option (the field must show the change at once), and an item usable for a port with no option
// known, whose reason must be its tooltip.
TEST_F(PlayCommandWindow, KeepSavesApartChangesTheParametersTheWindowShows)
{
    start();
    form->exePath.Text = storedPath("/usr/games/dsda-doom");
    form->Text1.Text = "-nosound";
    window->refresh();
    const QString option =
        QStringLiteral("-save \"") + QString::fromStdString(dir->file("saves/doom.cfg")) + QStringLiteral("\"");
    const auto toggle = [this](bool checked) {
        rightClickPlay([checked](QMenu* menu) {
            auto* saves = item<QAction>(menu, QStringLiteral("keepSavesApart_click"));
            EXPECT_TRUE(saves->isCheckable());
            EXPECT_TRUE(saves->isEnabled());
            EXPECT_EQ(saves->isChecked(), checked);
            saves->trigger();
        });
    };
    toggle(false);
    EXPECT_EQ(widget<QLineEdit>("Text1")->text(), QStringLiteral("-nosound ") + option);
    toggle(true);
    EXPECT_EQ(widget<QLineEdit>("Text1")->text(), QStringLiteral("-nosound"));

    form->exePath.Text = storedPath("/opt/ports/my-port");
    rightClickPlay([](QMenu* menu) {
        auto* saves = item<QAction>(menu, QStringLiteral("keepSavesApart_click"));
        EXPECT_FALSE(saves->isEnabled());
        EXPECT_TRUE(saves->toolTip().startsWith(QStringLiteral("my-port is no port whose option for a save folder")))
            << saves->toolTip().toStdString();
    });
}

} // namespace
} // namespace kw::test
