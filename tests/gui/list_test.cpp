#include <filesystem>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "gui/file_list_view.h"
#include "gui_fixture.h"

namespace kw::test {
namespace {

class ListWindow : public WindowTest {
protected:
    void fill(int index, const std::vector<std::string>& names)
    {
        for (const auto& name : names)
            form->wadlist[static_cast<size_t>(index)].AddItem("\"/w/" + name + "\"");
        window->refresh();
        QApplication::processEvents();
    }

    QPoint rowCentre(int index, int row) const
    {
        FileListView* view = window->list(index);
        return view->visualRect(view->model()->index(row, 0)).center();
    }

    void click(int index, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(window->list(index)->viewport(), Qt::LeftButton, modifiers, rowCentre(index, row));
    }

    std::vector<int> rowsShownSelected(int index) const
    {
        std::vector<int> rows;
        const QItemSelectionModel* selection = window->list(index)->selectionModel();
        for (int row = 0; row < window->list(index)->model()->rowCount(); ++row) {
            if (selection->isRowSelected(row, {}))
                rows.push_back(row);
        }
        return rows;
    }

    std::vector<int> rowsFlagged(int index) const
    {
        std::vector<int> rows;
        const ListBox& list = form->wadlist[static_cast<size_t>(index)];
        for (int row = 0; row < list.ListCount(); ++row) {
            if (list.Selected(row))
                rows.push_back(row);
        }
        return rows;
    }

    QString shownText(int index, int row) const
    {
        return window->list(index)->model()->index(row, 0).data().toString();
    }

    // Sends a drag of these URLs over the list and drops it; the drop action the list chose.
    Qt::DropAction drop(int index, const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QWidget* target = window->list(index)->viewport();
        const QPoint at = target->rect().center();
        // Shift asks the file manager for a move where it may.
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent dropped(QPointF(at), actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
        if (actions & Qt::MoveAction)
            dropped.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }
};

} // namespace

// Catches a click, Ctrl+click or Shift+arrow that never reaches the flags, or a tooltip not rebuilt from them.
TEST_F(ListWindow, UserSelectionReachesTheFlagsAndTheTooltip)
{
    start();
    fill(0, {"a.wad", "b.wad", "c.wad", "d.wad"});
    click(0, 1);
    click(0, 3, Qt::ControlModifier);
    EXPECT_EQ(rowsFlagged(0), (std::vector<int> {1, 3}));
    EXPECT_EQ(window->list(0)->toolTip(), QStringLiteral("File(s):  b.wad d.wad"));

    click(0, 0);
    QTest::keyClick(window->list(0), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window->list(0), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rowsFlagged(0), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(window->list(0)->toolTip(), QStringLiteral("File(s):  a.wad b.wad c.wad"));

    click(0, 1, Qt::ControlModifier);
    EXPECT_EQ(rowsFlagged(0), (std::vector<int> {0, 2}));
    EXPECT_EQ(window->list(0)->toolTip(), QStringLiteral("File(s):  a.wad c.wad"));
    EXPECT_EQ(window->list(1)->toolTip(), QStringLiteral("No files selected"));
}

// Catches a Remove after which no entry is current (the next Up jumped to the top), a current
// entry past the list's end or one selected as well, whether Remove came from the Delete key or
// from a click on the button that took the focus away from the list.
TEST_F(ListWindow, AfterRemoveTheEntryAtTheFirstRemovedPlaceIsCurrent)
{
    enum class By { DeleteKey, Click };
    struct Case {
        const char* where;
        std::vector<int> selected;
        By by;
        int current;
    };
    const Case cases[] = {
        {"at the start", {0, 1}, By::DeleteKey, 0},
        {"in the middle", {2, 3}, By::DeleteKey, 2},
        {"in the middle with a gap", {1, 3}, By::Click, 1},
        {"at the end", {3, 4}, By::Click, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        SetUp();
        start();
        window->activateWindow();
        fill(0, {"a.wad", "b.wad", "c.wad", "d.wad", "e.wad"});
        FileListView* view = window->list(0);
        click(0, c.selected.front());
        for (size_t i = 1; i < c.selected.size(); ++i)
            click(0, c.selected[i], Qt::ControlModifier);
        ASSERT_EQ(rowsFlagged(0), c.selected);
        if (c.by == By::DeleteKey) {
            QTest::keyClick(view, Qt::Key_Delete);
        } else {
            auto* remove = window->findChild<QPushButton*>(QStringLiteral("Command4_0"));
            QTest::mouseClick(remove, Qt::LeftButton);
            ASSERT_FALSE(view->hasFocus());
            EXPECT_EQ(view->currentRow(), c.current);
            view->setFocus(Qt::BacktabFocusReason);
        }
        QApplication::processEvents();
        ASSERT_EQ(form->wadlist[0].ListCount(), 3);
        EXPECT_EQ(view->currentIndex().row(), c.current);
        EXPECT_TRUE(rowsShownSelected(0).empty());
        EXPECT_TRUE(rowsFlagged(0).empty());
        // The keyboard goes on from there: Space selects it, Up the entry before it.
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(rowsFlagged(0), (std::vector<int> {c.current}));
        if (c.current > 0) {
            QTest::keyClick(view, Qt::Key_Up);
            EXPECT_EQ(rowsFlagged(0), (std::vector<int> {c.current - 1}));
        }
        TearDown();
    }
}

// Catches a tooltip that carries the whole summary of thousands of files, which takes the window
// a second to lay out at each hover, or that loses the summary's start.
TEST_F(ListWindow, AVeryLongSummaryIsCutAfterItsFirstNames)
{
    start();
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("map" + std::to_string(i) + ".wad");
    fill(0, names);
    window->list(0)->selectAll();
    const QString tip = window->list(0)->toolTip();
    EXPECT_LE(tip.size(), FileListView::kSummaryShown + 4);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("File(s):  map0.wad map1.wad ")));
    EXPECT_TRUE(tip.endsWith(QStringLiteral(".wad ...")));
    // Only the view cuts: the summary itself still names every file.
    EXPECT_EQ(form->wadlist[0].ToolTipText.size(), 58899u);
    EXPECT_TRUE(form->wadlist[0].ToolTipText.ends_with(" map4998.wad map4999.wad"));
}

// Catches a move after which the screen shows other entries selected than the ones that moved.
TEST_F(ListWindow, MovesKeepTheSameFilesSelectedOnScreen)
{
    start();
    fill(1, {"a.deh", "b.deh", "c.deh", "d.deh", "e.deh"});
    click(1, 1);
    click(1, 2, Qt::ShiftModifier);
    click(1, 4, Qt::ControlModifier);
    window->findChild<QPushButton*>(QStringLiteral("Command2_1"))->click();
    EXPECT_EQ(rowsShownSelected(1), (std::vector<int> {0, 1, 3}));
    EXPECT_EQ(rowsFlagged(1), (std::vector<int> {0, 1, 3}));
    EXPECT_EQ(shownText(1, 0), QStringLiteral("\"/w/b.deh\""));
    EXPECT_EQ(shownText(1, 1), QStringLiteral("\"/w/c.deh\""));
    EXPECT_EQ(shownText(1, 3), QStringLiteral("\"/w/e.deh\""));

    // Down twice gives a, d, [b], [c], [e]; once more rotates that run at the end: [e], [b], [c].
    for (int i = 0; i < 3; ++i)
        window->findChild<QPushButton*>(QStringLiteral("Command3_1"))->click();
    EXPECT_EQ(rowsShownSelected(1), (std::vector<int> {2, 3, 4}));
    EXPECT_EQ(shownText(1, 2), QStringLiteral("\"/w/e.deh\""));
    EXPECT_EQ(window->list(1)->toolTip(), QStringLiteral("File(s):  e.deh b.deh c.deh"));
}

// Catches a move after which the view jumps away, or the keyboard goes on from an entry not selected.
TEST_F(ListWindow, AMoveKeepsTheScrollPositionAndTheCurrentEntry)
{
    start();
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("map" + std::to_string(i) + ".wad");
    fill(0, names);
    FileListView* view = window->list(0);
    view->scrollToBottom();
    QApplication::processEvents();
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    click(0, 198);
    window->findChild<QPushButton*>(QStringLiteral("Command2_0"))->click();
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(rowsShownSelected(0), (std::vector<int> {197}));
    EXPECT_EQ(view->currentIndex().row(), 197);
}

// Catches dropped files out of order, a duplicate appended, non-local URLs taken, several messages,
// or a drop answered as a move (which would make a file manager delete the files).
TEST_F(ListWindow, DroppedFilesAreAppendedInOrder)
{
    start();
    const std::string w = dir->file("w");
    std::filesystem::create_directory(w);
    for (const char* name : {"a.wad", "c.wad", "b wad #1.wad"})
        writeBytes(w + "/" + name, "");
    form->wadlist[0].AddItem("\"" + w + "/a.wad\"");
    window->refresh();
    const auto url = [&w](const char* name) { return QUrl::fromLocalFile(QString::fromLocal8Bit(w + "/" + name)); };
    const Qt::DropAction action = drop(
        0, {url("c.wad"), QUrl(QStringLiteral("https://example.invalid/x.wad")), url("a.wad"), url("b wad #1.wad")});
    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_EQ(window->list(0)->model()->rowCount(), 3);
    EXPECT_EQ(shownText(0, 1), QString::fromLocal8Bit("\"" + w + "/c.wad\""));
    EXPECT_EQ(shownText(0, 2), QString::fromLocal8Bit("\"" + w + "/b wad #1.wad\""));
    ASSERT_EQ(services.script.messages.size(), 1u);
    EXPECT_EQ(services.script.messages[0].prompt,
              "You've already selected these files, so they were not added again:\r" + w + "/a.wad");
    EXPECT_EQ(form->wadlist[1].ListCount(), 0);

    EXPECT_EQ(drop(1, {QUrl(QStringLiteral("https://example.invalid/x.deh"))}), Qt::IgnoreAction);
    EXPECT_EQ(drop(1, {url("a.wad")}, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_EQ(form->wadlist[1].ListCount(), 0);
}

// Catches a dropped name that isn't UTF-8 reaching the core as Qt's text of it (U+FFFD in place of
// its bytes, a path that does not exist, stored without a word) instead of the file's own bytes.
TEST_F(ListWindow, ADroppedNameThatIsNotUtf8ReachesTheCoreAsItsOwnBytesAndIsRefused)
{
    start();
    const std::string latin1 = dir->file("caf\xe9.wad");
    writeBytes(latin1, "");
    writeBytes(dir->file("good.wad"), "");
    const QByteArray folder = QUrl::fromLocalFile(QString::fromLocal8Bit(dir->path())).toEncoded();
    const QUrl url = QUrl::fromEncoded(folder + "/caf%E9.wad");
    ASSERT_TRUE(url.isLocalFile());
    drop(1, {url, QUrl::fromLocalFile(QString::fromLocal8Bit(dir->file("good.wad")))});
    EXPECT_EQ(texts(form->wadlist[1]), std::vector<std::string> {"\"" + dir->file("good.wad") + "\""});
    ASSERT_EQ(services.script.messages.size(), 1u);
    EXPECT_EQ(services.script.messages[0].style, vbCritical);
    EXPECT_EQ(services.script.messages[0].prompt,
              "These names hold bytes that aren't UTF-8 text, which a project file can't keep. Rename them and add "
              "them again:\r" +
                  dir->file("caf\xef\xbf\xbd.wad"));
}

// Catches a Delete key that does nothing, removes unselected entries, or skips the Remove message.
TEST_F(ListWindow, DeleteKeyRemovesTheSelectedEntries)
{
    start();
    fill(1, {"a.deh", "b.deh", "c.deh"});
    click(1, 0);
    click(1, 2, Qt::ControlModifier);
    QTest::keyClick(window->list(1), Qt::Key_Delete);
    ASSERT_EQ(window->list(1)->model()->rowCount(), 1);
    EXPECT_EQ(shownText(1, 0), QStringLiteral("\"/w/b.deh\""));
    EXPECT_EQ(window->list(1)->toolTip(), QStringLiteral("No files selected"));
    EXPECT_TRUE(rowsShownSelected(1).empty());
    EXPECT_TRUE(services.script.messages.empty());

    QTest::keyClick(window->list(1), Qt::Key_Delete);
    ASSERT_EQ(services.script.messages.size(), 1u);
    EXPECT_EQ(services.script.messages[0].prompt, "Select a file first.");
    EXPECT_EQ(window->list(1)->model()->rowCount(), 1);
}

} // namespace kw::test
