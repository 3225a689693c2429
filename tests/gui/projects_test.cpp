#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "gui_fixture.h"

namespace kw::test {
namespace {

std::string projectFile(const std::string& exe, const std::string& pwad)
{
    return crlf(
        {";Last modified 2026-01-01 09:00:00", "Version  2. 7. 0", "-fast", exe, "\"/games/doom2.wad\"", "end", pwad});
}

class ProjectsWindowTest : public WindowTest {
protected:
    void startWithABC()
    {
        writeBytes(dir->file("launch.ini"), crlf({" 0 ", " 3 ", "A", "a.cfg", "B", "b.cfg", "C", "c.cfg"}));
        writeBytes(dir->file("a.cfg"), projectFile("\"/games/a/port\"", "\"/maps/a.wad\""));
        writeBytes(dir->file("b.cfg"), projectFile("\"/games/b/port\"", "\"/maps/b.wad\""));
        writeBytes(dir->file("c.cfg"), projectFile("\"/games/c/port\"", "\"/maps/c.wad\""));
        start();
    }

    QStringList shownNames() const
    {
        auto* combo = widget<QComboBox>("Combo1");
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
};

// Catches a drop-down that doesn't list the projects, a user's choice that doesn't reach the
// switch, or a heading and fields left showing the project that was left.
TEST_F(ProjectsWindowTest, ChoosingAProjectInTheDropDownSwitchesAndTheHeadingFollows)
{
    startWithABC();
    auto* combo = widget<QComboBox>("Combo1");
    EXPECT_EQ(shownNames(), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(widget<QLabel>("Label2")->text(), QStringLiteral("A"));

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);

    EXPECT_EQ(form->CurrentProject, 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(widget<QLabel>("Label2")->text(), QStringLiteral("B"));
    EXPECT_EQ(widget<QLineEdit>("exePath")->text(), QStringLiteral("\"/games/b/port\""));
    EXPECT_EQ(widget<QListView>("wadlist_0")->model()->index(0, 0).data().toString(),
              QStringLiteral("\"/maps/b.wad\""));
    EXPECT_NE(readBytes(dir->file("launch.ini")).find(" 1 \r\n"), std::string::npos);

    // Delete of the project shown: the drop-down and the heading follow to the first project.
    QTest::mouseClick(widget<QPushButton>("Command11"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(widget<QLabel>("Label2")->text(), QStringLiteral("A"));
}

// Catches a window that is refreshed only after New ends, so the pickers open over the project
// that was left, with its name and its files still showing.
TEST_F(ProjectsWindowTest, DuringNewThePickersOpenOverTheNewProject)
{
    startWithABC();
    TempDir games("kw games ");
    services.script.inputAnswers = {"New"};
    services.script.fileAnswers = {games.file("new.cfg"), games.file("port"), games.file("doom.wad")};
    struct Seen {
        QString heading, selected, exe;
        int projects = 0, pwads = -1, patches = -1;
    };
    std::vector<Seen> atPickers;
    services.script.onDialog = [&](const DialogShown& shown) {
        if (shown.title == "New Project Wizard")
            return;
        atPickers.push_back({widget<QLabel>("Label2")->text(), widget<QComboBox>("Combo1")->currentText(),
                             widget<QLineEdit>("exePath")->text(), widget<QComboBox>("Combo1")->count(),
                             widget<QListView>("wadlist_0")->model()->rowCount(),
                             widget<QListView>("wadlist_1")->model()->rowCount()});
    };

    QTest::mouseClick(widget<QPushButton>("Command8"), Qt::LeftButton);

    ASSERT_EQ(atPickers.size(), 2u);
    for (const Seen& seen : atPickers) {
        EXPECT_EQ(seen.heading, QStringLiteral("New"));
        EXPECT_EQ(seen.selected, QStringLiteral("New"));
        EXPECT_EQ(seen.projects, 4);
        EXPECT_EQ(seen.pwads, 0);
        EXPECT_EQ(seen.patches, 0);
    }
    EXPECT_EQ(atPickers[0].exe, QStringLiteral("\"/games/a/port\""));
    // The IWAD picker opens after the executable picker's choice is shown.
    EXPECT_EQ(atPickers[1].exe, QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(games.file("port"))));
    EXPECT_EQ(widget<QLineEdit>("IWAD")->text(),
              QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(games.file("doom.wad"))));
}

// Catches a window that leaves usable what the model says can't be used while no project is current
// (an edit nothing would save), that disables more (New, the project box, the menu bar), that shows
// no heading, or that keeps the controls disabled once a project is chosen.
TEST_F(ProjectsWindowTest, WithNoProjectCurrentTheWindowDisablesWhatTheModelSays)
{
    writeBytes(dir->file("launch.ini"), crlf({"-1 ", " 2 ", "A", "a.cfg", "B", "b.cfg"}));
    writeBytes(dir->file("a.cfg"), projectFile("\"/games/a/port\"", "\"/maps/a.wad\""));
    start();
    const auto usableInWindow = [this](std::string_view name) {
        QWidget* control = window->control(std::string(name).c_str());
        if (auto* list = qobject_cast<QListView*>(control))
            return list->acceptDrops() && list->viewport()->acceptDrops();
        return control->isEnabled();
    };
    EXPECT_EQ(widget<QLabel>("Label2")->text(), QStringLiteral("Choose a project in the list, or make a New one."));
    for (const std::string_view name : kCurrentProjectControls)
        EXPECT_FALSE(usableInWindow(name)) << name;
    for (const char* name : {"Combo1", "Command8", "wadlist_0", "wadlist_1"})
        EXPECT_TRUE(window->control(name)->isEnabled()) << name;
    for (QAction* action : window->menuBar()->actions())
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

    auto* combo = widget<QComboBox>("Combo1");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(form->CurrentProject, 0);
    EXPECT_EQ(widget<QLabel>("Label2")->text(), QStringLiteral("A"));
    for (const std::string_view name : kCurrentProjectControls)
        EXPECT_TRUE(usableInWindow(name)) << name;
}

} // namespace
} // namespace kw::test
