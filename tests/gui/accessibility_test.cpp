#include <string>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/file_list_view.h"
#include "gui_fixture.h"

namespace kw::test {
namespace {

QAccessibleInterface* accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The list's entry of this name as a screen reader finds it among the list's children.
QAccessibleInterface* entryNamed(QAccessibleInterface* list, const QString& name)
{
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child != nullptr && child->role() == QAccessible::ListItem && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

// The entries of the list that say they have the focus.
int focusedEntries(QAccessibleInterface* list)
{
    int focused = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child != nullptr && child->role() == QAccessible::ListItem && child->state().focused)
            ++focused;
    }
    return focused;
}

} // namespace

// Catches the two lists or the two fields that a screen reader can't tell apart (the fields took
// their frame's caption, the lists had no name), a field that lost its description, a missing
// file whose entry says nothing of it, and a heading read as plain text.
TEST_F(WindowTest, AScreenReaderTellsTheListsFieldsEntriesAndHeadingApart)
{
    start();
    const std::string here = dir->file("here.wad");
    writeBytes(here, "PWAD");
    form->wadlist[0].AddItem("\"" + here + "\"");
    form->wadlist[0].AddItem("\"" + dir->file("gone.wad") + "\"");
    form->wadlist[1].AddItem("\"" + dir->file("gone.deh") + "\"");
    form->IWAD.Text = "\"" + dir->file("gone.wad") + "\"";
    form->Label2.Caption = "Freedoom: Phase 2";
    window->refresh();
    QApplication::processEvents();

    struct Named {
        const char* control;
        QAccessible::Role role;
        const char* name;
        const char* description;
    };
    const Named named[] = {
        {"wadlist_0", QAccessible::List, "Custom PWADs", ""},
        {"wadlist_1", QAccessible::List, "DeHackEd Patch", ""},
        {"exePath", QAccessible::EditableText, "ZDoom executable", "ZDoom Executable"},
        {"IWAD", QAccessible::EditableText, "IWAD", "Your IWAD\nFile not found"},
        {"Label2", QAccessible::Heading, "Freedoom: Phase 2", ""},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.control);
        QAccessibleInterface* iface = accessible(widget<QWidget>(n.control));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), n.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(n.name));
        EXPECT_EQ(iface->text(QAccessible::Description), QString::fromLatin1(n.description));
    }

    QAccessibleInterface* pwads = accessible(window->list(0));
    QAccessibleInterface* present = entryNamed(pwads, QString::fromLocal8Bit("\"" + here + "\""));
    QAccessibleInterface* missing = entryNamed(pwads, QString::fromLocal8Bit("\"" + dir->file("gone.wad") + "\""));
    QAccessibleInterface* missingPatch =
        entryNamed(accessible(window->list(1)), QString::fromLocal8Bit("\"" + dir->file("gone.deh") + "\""));
    ASSERT_NE(present, nullptr);
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(missingPatch, nullptr);
    EXPECT_EQ(present->text(QAccessible::Description), QString());
    EXPECT_EQ(missing->text(QAccessible::Description), QStringLiteral("File not found"));
    EXPECT_EQ(missingPatch->text(QAccessible::Description), QStringLiteral("File not found"));
}

// Catches an entry that keeps the focused state once the focus has left its list (two objects
// focused at once), and a list that forgets its current entry while the focus is away.
TEST_F(WindowTest, AListsEntryIsFocusedOnlyWhileTheListHasTheFocus)
{
    start();
    for (const char* name : {"a.wad", "b.wad", "c.wad"})
        form->wadlist[0].AddItem(std::string("\"/w/") + name + "\"");
    window->refresh();
    window->activateWindow();
    FileListView* view = window->list(0);
    QAccessibleInterface* list = accessible(view);
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentRow(1);
    QApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(focusedEntries(list), 1);
    EXPECT_TRUE(entryNamed(list, QStringLiteral("\"/w/b.wad\""))->state().focused);

    widget<QLineEdit>("Text1")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(focusedEntries(list), 0);
    EXPECT_EQ(view->currentRow(), 1);

    view->setFocus(Qt::BacktabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(entryNamed(list, QStringLiteral("\"/w/b.wad\""))->state().focused);
    EXPECT_EQ(view->currentIndex().row(), 1);
}

} // namespace kw::test
