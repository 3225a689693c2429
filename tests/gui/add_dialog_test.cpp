// Add through the real file dialog, driven as a user drives it: keys typed into its name box one by
// one, clicks and Ctrl+A in its list, the Open button.
#include <filesystem>
#include <functional>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui_fixture.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

QLineEdit* nameBox(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The view of the folder the dialog shows: its list or its details, which share one selection.
QAbstractItemView* fileList(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* details = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    return list && list->isVisible() ? list : details;
}

// The row of the list that shows the name, once the dialog has read its folder (in the background).
QModelIndex rowOf(QFileDialog& dialog, const QString& name)
{
    QAbstractItemView* list = fileList(dialog);
    QModelIndex found;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndex folder = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(folder); ++row) {
                const QModelIndex index = list->model()->index(row, 0, folder);
                if (index.data().toString() == name)
                    found = index;
            }
            return found.isValid();
        },
        5000))
        << name.toStdString() << " is not listed";
    return found;
}

void clickRow(QFileDialog& dialog, const QString& name)
{
    QAbstractItemView* list = fileList(dialog);
    const QModelIndex row = rowOf(dialog, name);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    // A click gives a user's view the focus; a test's click reaches the view alone.
    list->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

class AddDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start(real);
        closeDialogsLeftOpen(watchdog, 15000);
    }

    // Files in a fresh folder, which Add's dialog then opens in.
    std::string folderWith(const std::string& name, const std::vector<std::string>& files)
    {
        const std::string folder = dir->file(name);
        fs::create_directory(folder);
        for (const std::string& file : files)
            writeBytes(joinPath(folder, file), "x");
        form->workingDirectory = folder;
        return folder;
    }

    // Runs step on Add's dialog of the list once it is up and active, and presses Add.
    void add(int index, std::function<void(QFileDialog&)> step)
    {
        whenShown<QFileDialog>([step = std::move(step)](QFileDialog* dialog) {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            step(*dialog);
        });
        window->findChild<QPushButton*>(QString::fromLatin1(index == 0 ? "Command5_0" : "Command5_1"))->click();
        QApplication::processEvents();
    }

    QtServices real;
    QTimer watchdog;
};

struct TypedCase {
    const char* what;
    int list;
    std::vector<std::string> files;
    const char* typed;
    const char* clickedFirst; // a row the user clicks before typing, or none
    std::vector<std::string> added;
};

} // namespace

// Catches several typed names losing all but the first, or adding it twice, when the dialog reads
// its name box back into its list at each key: its own reading toggled the rows already selected
// with every key, so the answer depended on the names' lengths, their order and what was clicked
// before. Each typed file must be added once, in the typed order, and nothing asked.
TEST_F(AddDialogTest, SeveralTypedNamesAddEachFileOnceInTheTypedOrder)
{
    const TypedCase cases[] = {
        {.what = "patches, first order",
         .list = 1,
         .files = {"tweak.deh", "second.bex"},
         .typed = "\"tweak.deh\" \"second.bex\"",
         .clickedFirst = nullptr,
         .added = {"tweak.deh", "second.bex"}},
        {.what = "patches, other order",
         .list = 1,
         .files = {"tweak.deh", "second.bex"},
         .typed = "\"second.bex\" \"tweak.deh\"",
         .clickedFirst = nullptr,
         .added = {"second.bex", "tweak.deh"}},
        {.what = "PWADs, first order",
         .list = 0,
         .files = {"gamma.wad", "beta.wad"},
         .typed = "\"gamma.wad\" \"beta.wad\"",
         .clickedFirst = nullptr,
         .added = {"gamma.wad", "beta.wad"}},
        {.what = "PWADs, other order",
         .list = 0,
         .files = {"gamma.wad", "beta.wad"},
         .typed = "\"beta.wad\" \"gamma.wad\"",
         .clickedFirst = nullptr,
         .added = {"beta.wad", "gamma.wad"}},
        {.what = "PWADs, a row clicked before typing",
         .list = 0,
         .files = {"gamma.wad", "beta.wad", "alpha.wad"},
         .typed = "\"gamma.wad\" \"beta.wad\"",
         .clickedFirst = "alpha.wad",
         .added = {"gamma.wad", "beta.wad"}},
    };
    int folders = 0;
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = folderWith("typed " + std::to_string(++folders), c.files);
        form->wadlist[c.list].Clear();
        add(c.list, [&c](QFileDialog& dialog) {
            if (c.clickedFirst)
                clickRow(dialog, QString::fromLatin1(c.clickedFirst));
            else
                rowOf(dialog, QString::fromStdString(c.files.front()));
            QLineEdit* edit = nameBox(dialog);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            // One key at a time, each handled before the next, as a user's keys are.
            for (const QChar key : QString::fromLatin1(c.typed)) {
                QTest::keyClicks(edit, key);
                QApplication::processEvents();
            }
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        std::vector<std::string> expected;
        for (const std::string& name : c.added)
            expected.push_back(storedPath(joinPath(folder, name)));
        EXPECT_EQ(texts(form->wadlist[c.list]), expected);
    }
}

// Catches Open doing nothing, with no word, when the files selected with Ctrl+A include one whose
// name holds a double quote or a line break: the dialog read the text it made of the selection back,
// a quote inside a name left an empty piece, which named the folder, and Open entered the folder
// instead of answering. The others must be added, and the skipped ones named in one message (one
// of them alone in the sentence for one file).
TEST_F(AddDialogTest, SelectAllWithNamesAProjectCantKeepAddsTheOthersAndNamesThem)
{
    struct Case {
        const char* what;
        std::vector<std::string> skipped;
        const char* message; // its start, then each skipped file on a line of its own
    };
    const Case cases[] = {
        {.what = "one name with a quote", .skipped = {"q\"x.wad"}, .message = "The file name\n"},
        {.what = "a quote and a line break",
         .skipped = {"line\nbreak.wad", "q\"x.wad"},
         .message = "These names hold a line break or a double quote, which a project file can't keep. Rename "
                    "them and add them again:\n"},
    };
    int folders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> files = {"a1.wad", "a2.wad"};
        files.insert(files.end(), c.skipped.begin(), c.skipped.end());
        const std::string folder = folderWith("all " + std::to_string(++folders), files);
        form->wadlist[0].Clear();
        QString shownNames;
        QString told;
        add(0, [&](QFileDialog& dialog) {
            for (const std::string& file : files)
                rowOf(dialog, QString::fromStdString(file));
            clickRow(dialog, QStringLiteral("a1.wad"));
            QTest::keyClick(fileList(dialog), Qt::Key_A, Qt::ControlModifier);
            QApplication::processEvents();
            shownNames = nameBox(dialog)->text();
            whenShown<QMessageBox>([&told](QMessageBox* box) {
                told = box->text();
                box->accept();
            });
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        });
        // The dialog shows the selection as several quoted names, the case that went wrong (in the
        // list's order, which is the folder's until the list has sorted what came in).
        EXPECT_TRUE(shownNames.startsWith(QLatin1Char('"')) && shownNames.contains(QStringLiteral("\"a1.wad\" ")) &&
                    shownNames.contains(QStringLiteral("\"a2.wad\"")))
            << shownNames.toStdString();
        EXPECT_EQ(texts(form->wadlist[0]), (std::vector<std::string> {storedPath(joinPath(folder, "a1.wad")),
                                                                      storedPath(joinPath(folder, "a2.wad"))}));
        EXPECT_TRUE(told.startsWith(QString::fromLatin1(c.message))) << told.toStdString();
        for (const std::string& name : c.skipped) {
            QString shownPath = QString::fromStdString(joinPath(folder, name));
            shownPath.replace(QLatin1Char('\n'), QChar(0xFFFD));
            EXPECT_TRUE(told.contains(shownPath)) << told.toStdString();
        }
    }
}

} // namespace kw::test
