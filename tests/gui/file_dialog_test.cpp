#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "gui/qt_services.h"
#include "gui_fixture.h"
#include "window/dialog_rules.h"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

QString qs(const std::string& text)
{
    return QString::fromLocal8Bit(text);
}

// Runs the step on the file dialog once it is up, with the focus: the name box acts on what is
// typed only while it has the focus, as it would for a user.
void whenFocused(std::function<void(QFileDialog&)> step)
{
    whenShown<QFileDialog>([step = std::move(step)](QFileDialog* dialog) {
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        step(*dialog);
    });
}

QLineEdit& nameBox(QFileDialog& dialog)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(edit, nullptr);
    return *edit;
}

QPushButton* openButton(QFileDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// Types the name into the name box and presses Enter, as a user would, once the completion pop-up
// is out of the way.
void typeAndEnter(QFileDialog& dialog, const QString& name)
{
    QLineEdit& edit = nameBox(dialog);
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, name);
    QApplication::processEvents();
    if (QCompleter* completer = edit.completer(); completer && completer->popup()->isVisible())
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
    QTest::keyClick(&edit, Qt::Key_Return);
    QApplication::processEvents();
}

// The names the dialog's list shows in its folder, in their order.
QStringList listedNames(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    EXPECT_NE(view, nullptr);
    QStringList names;
    if (!view)
        return names;
    const QModelIndex folder = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(folder); ++row)
        names << view->model()->index(row, 0, folder).data().toString();
    return names;
}

// The listed names, joined for a readable failure, once the folder has been read (the dialog reads
// it in the background) and the list has held that many names a moment; at the deadline otherwise.
std::string settledNames(QFileDialog& dialog, qsizetype count)
{
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (listedNames(dialog).size() == count) {
            QTest::qWait(150);
            if (listedNames(dialog).size() == count)
                break;
        }
        QTest::qWait(20);
    }
    return listedNames(dialog).join(QStringLiteral(", ")).toStdString();
}

std::string joined(const QStringList& names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

// Chooses another entry of the dialog's file type box with the keyboard, as a user would.
void chooseFileType(QFileDialog& dialog, Qt::Key key)
{
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setFocus();
    QTest::keyClick(types, key);
    QApplication::processEvents();
}

class FileDialog : public ::testing::Test {
protected:
    TempDir dir;
    QtServices services;
    PosixPlatform system;
};

} // namespace

// Catches a filter translated into the wrong Qt name filters: pairs, several patterns, a
// description without patterns, an empty filter.
TEST(NameFilters, TranslateDescriptionAndPatternPairs)
{
    const std::pair<std::string, QStringList> cases[] = {
        {"EXE Files (.exe)|*.exe|Batch files (.bat)|*.bat",
         {QStringLiteral("EXE Files (.exe) (*.exe)"), QStringLiteral("Batch files (.bat) (*.bat)")}},
        {"WAD files (.wad)|*.wad", {QStringLiteral("WAD files (.wad) (*.wad)")}},
        {"Mods|*.wad;*.pk3;*.deh|All|*.*", {QStringLiteral("Mods (*.wad *.pk3 *.deh)"), QStringLiteral("All (*.*)")}},
        {"Lonely description", {}},
        {"", {}},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(nameFiltersOf(filter), expected);
    }
}

// Catches the dialog not showing what the command set: the title, the translated filters with the
// chosen index, an Open dialog that needs an existing file, and the preset name in its folder.
TEST_F(FileDialog, OffersThePresetFileNameWithTheCommandsProperties)
{
    writeBytes(dir.file("doom2.wad"), "IWAD");
    CommonDialog loader;
    loader.DialogTitle = "Set the IWAD for the game";
    loader.Filter = "EXE Files (.exe)|*.exe|WAD files (.wad)|*.wad";
    loader.FilterIndex = 2;
    loader.Flags = cdlFileMustExist | cdlHideReadOnly;
    loader.FileName = dir.file("doom2.wad");

    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("loader"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set the IWAD for the game"));
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(), (QStringList {QStringLiteral("EXE Files (.exe) (*.exe)"),
                                                      QStringLiteral("WAD files (.wad) (*.wad)")}));
        EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("WAD files (.wad) (*.wad)"));
        EXPECT_EQ(dialog.directory().absolutePath(), qs(dir.path()));
        EXPECT_EQ(nameBox(dialog).text(), QStringLiteral("doom2.wad"));
        // Confirming the offer unchanged.
        QTest::keyClick(&nameBox(dialog), Qt::Key_Return);
    });
    ASSERT_TRUE(services.ShowOpen(loader, dialogStart(loader, dir.path())));
    EXPECT_EQ(loader.FileName, dir.file("doom2.wad"));
    EXPECT_EQ(loader.FilterIndex, 2);
}

// Catches flag 4096 not holding: a typed name of a missing file must be refused by the dialog,
// which stays open; an existing name is then accepted. Without the flag any name is accepted.
TEST_F(FileDialog, FileMustExistRefusesAMissingName)
{
    writeBytes(dir.file("port"), "#!/bin/sh\n");
    CommonDialog loader;
    loader.DialogTitle = "Choose the ZDoom EXE or Batch";
    loader.Filter = "All|*";
    loader.InitDir = dir.path();
    loader.Flags = cdlFileMustExist | cdlHideReadOnly;

    bool stayedOpen = false;
    whenFocused([&](QFileDialog& dialog) {
        // Qt may explain the refusal in a box of its own: dismiss it like a user would.
        QTimer::singleShot(50, qApp, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        typeAndEnter(dialog, QStringLiteral("no such port"));
        QTest::qWait(100);
        stayedOpen = dialog.isVisible();
        QPushButton* open = openButton(dialog);
        ASSERT_NE(open, nullptr);
        EXPECT_FALSE(open->isEnabled());
        nameBox(dialog).setText(QStringLiteral("port"));
        QApplication::processEvents();
        EXPECT_TRUE(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
    });
    ASSERT_TRUE(services.ShowOpen(loader, dialogStart(loader, dir.path())));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(loader.FileName, dir.file("port"));

    loader.Flags = cdlHideReadOnly;
    whenFocused([&](QFileDialog& dialog) { typeAndEnter(dialog, QStringLiteral("new name")); });
    ASSERT_TRUE(services.ShowOpen(loader, dialogStart(loader, dir.path())));
    EXPECT_EQ(loader.FileName, dir.file("new name"));
}

// Catches the folders found missing from the dialog's sidebar, listed before its usual entries or
// twice, a start folder not applied, a dialog for several files that takes one (or one for a file
// that takes several), and several typed names handed over in another order than typed.
TEST_F(FileDialog, SidebarListsThePlacesAndAddTakesSeveralTypedNames)
{
    for (const char* name : {"maps/a.wad", "maps/b map.wad", "iwads/doom2.wad"}) {
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        writeBytes(dir.file(name), "x");
    }
    CommonDialog loader;
    loader.DialogTitle = "Set PWAD/additional file for the game";
    loader.Filter = "WAD files (.wad)|*.wad|All files (*.*)|*.*";
    loader.Flags = cdlFileMustExist | cdlHideReadOnly;
    const DialogStart start {.folder = dir.file("maps"),
                             .name = {},
                             .places = {dir.file("iwads"), QDir::homePath().toStdString(), dir.file("maps")},
                             .severalFiles = true};

    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog.directory().absolutePath(), qs(dir.file("maps")));
        const QList<QUrl> places = dialog.sidebarUrls();
        ASSERT_GE(places.size(), 3);
        // The dialog's own entries come first; the home folder among them is not listed again.
        EXPECT_EQ(places.count(QUrl::fromLocalFile(QDir::homePath())), 1);
        EXPECT_EQ(places.mid(places.size() - 2), (QList<QUrl> {QUrl::fromLocalFile(qs(dir.file("iwads"))),
                                                               QUrl::fromLocalFile(qs(dir.file("maps")))}));
        typeAndEnter(dialog, QStringLiteral("\"b map.wad\" \"a.wad\""));
    });
    ASSERT_TRUE(services.ShowOpen(loader, start));
    EXPECT_EQ(loader.FileNames, (std::vector<std::string> {dir.file("maps/b map.wad"), dir.file("maps/a.wad")}));
    EXPECT_EQ(loader.FileName, dir.file("maps/b map.wad"));

    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        typeAndEnter(dialog, QStringLiteral("a.wad"));
    });
    ASSERT_TRUE(services.ShowOpen(
        loader, DialogStart {.folder = dir.file("maps"), .name = {}, .places = {}, .severalFiles = false}));
    EXPECT_EQ(loader.FileNames, std::vector<std::string> {dir.file("maps/a.wad")});
}

// Catches the pickers failing on the real dialog: a confirmed pick stores the path and moves the
// working directory, and a cancel changes nothing. Also the EXE picker's offer naming another file
// once the user browses: offered bare, the IWAD's name in a folder holding a program of that name
// picked that program. Offered with its folder, it still names the IWAD, which is refused with a
// message naming it, and the dialog opens again.
TEST_F(FileDialog, PickersWorkThroughTheRealDialog)
{
    fs::create_directories(dir.file("iwad dir"));
    writeBytes(dir.file("iwad dir/doom2.wad"), "IWAD");
    fs::create_directories(dir.file("games"));
    writeBytes(dir.file("games/doom2.wad"), "#!/bin/sh\n");
    ::chmod(dir.file("games/doom2.wad").c_str(), 0755);
    Form1 form(services, system);
    form.exePath.Text = "\"/games/old port\"";

    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(nameBox(dialog).text(), QString());
        typeAndEnter(dialog, qs(dir.file("iwad dir/doom2.wad")));
    });
    form.Command10_Click();
    EXPECT_EQ(form.IWAD.Text, "\"" + dir.file("iwad dir/doom2.wad") + "\"");
    EXPECT_EQ(fs::path(form.workingDirectory), fs::path(dir.file("iwad dir")));

    QString refusal;
    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(nameBox(dialog).text(), qs(dir.file("iwad dir/doom2.wad")));
        EXPECT_EQ(dialog.directory().absolutePath(), qs(dir.file("iwad dir")));
        // As a click on the sidebar's folder does, then Return on the name offered.
        dialog.setDirectory(qs(dir.file("games")));
        QApplication::processEvents();
        whenShown<QMessageBox>([&](QMessageBox* box) {
            refusal = box->text();
            whenFocused([&](QFileDialog& again) {
                EXPECT_EQ(nameBox(again).text(), qs(dir.file("iwad dir/doom2.wad")));
                again.reject();
            });
            box->accept();
        });
        QTest::keyClick(&nameBox(dialog), Qt::Key_Return);
    });
    form.Command1_Click();
    EXPECT_EQ(form.exePath.Text, "\"/games/old port\"");
    EXPECT_TRUE(refusal.contains(qs("\n" + dir.file("iwad dir/doom2.wad") + "\nis no program")))
        << refusal.toStdString();
}

// Catches the pickers hiding Linux ports (no extension) or listing plain files as programs, "*.*"
// hiding names without a dot, the IWAD filter losing upper-case names, and folders or their order
// lost: the real dialogs opened by the three pickers on one fixture folder.
TEST_F(FileDialog, FiltersListWhatTheirPatternsMeanWhereTheyWereWritten)
{
    fs::create_directory(dir.file("maps"));
    for (const char* name : {"notes", "setup.exe", "start.bat", "DOOM2.WAD", "ReadMe.TXT"})
        writeBytes(dir.file(name), "x");
    writeBytes(dir.file("port"), "#!/bin/sh\n");
    ::chmod(dir.file("port").c_str(), 0755);
    Form1 form(services, system);
    form.workingDirectory = dir.path();

    struct Case {
        const char* name;
        std::function<void()> pick;
        QStringList listed;
        Qt::Key nextType;
        QStringList listedAfter;
    };
    const Case cases[] = {
        {.name = "EXE picker",
         .pick = [&] { form.Command1_Click(); },
         .listed = {QStringLiteral("maps"), QStringLiteral("port"), QStringLiteral("setup.exe")},
         .nextType = Qt::Key_Down,
         .listedAfter = {QStringLiteral("maps"), QStringLiteral("start.bat")}},
        {.name = "PWAD Add",
         .pick = [&] { form.Command5_Click(0); },
         .listed = {QStringLiteral("maps"), QStringLiteral("DOOM2.WAD")},
         .nextType = Qt::Key_Down,
         .listedAfter = {QStringLiteral("maps"), QStringLiteral("DOOM2.WAD"), QStringLiteral("notes"),
                         QStringLiteral("port"), QStringLiteral("ReadMe.TXT"), QStringLiteral("setup.exe"),
                         QStringLiteral("start.bat")}},
        {.name = "IWAD picker",
         .pick = [&] { form.Command10_Click(); },
         .listed = {QStringLiteral("maps"), QStringLiteral("DOOM2.WAD")},
         .nextType = Qt::Key_Up,
         .listedAfter = {QStringLiteral("maps"), QStringLiteral("DOOM2.WAD")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenFocused([&c](QFileDialog& dialog) {
            EXPECT_EQ(settledNames(dialog, c.listed.size()), joined(c.listed));
            chooseFileType(dialog, c.nextType);
            EXPECT_EQ(settledNames(dialog, c.listedAfter.size()), joined(c.listedAfter));
            dialog.reject();
        });
        c.pick();
    }
}

// Catches the proxy's order taking over from the dialog's own: a sort by name, descending, keeps
// the folder apart from the files and reverses the files.
TEST_F(FileDialog, SortingByNameStillWorks)
{
    fs::create_directory(dir.file("maps"));
    for (const char* name : {"a.wad", "B.wad", "c.wad"})
        writeBytes(dir.file(name), "x");
    CommonDialog loader;
    loader.Filter = "WAD files (.wad)|*.wad";
    loader.InitDir = dir.path();
    const QStringList ascending = {QStringLiteral("maps"), QStringLiteral("a.wad"), QStringLiteral("B.wad"),
                                   QStringLiteral("c.wad")};
    whenFocused([&](QFileDialog& dialog) {
        EXPECT_EQ(settledNames(dialog, ascending.size()), joined(ascending));
        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        details->sortByColumn(0, Qt::DescendingOrder);
        QApplication::processEvents();
        const QStringList listed = listedNames(dialog);
        EXPECT_EQ(joined(listed.filter(QStringLiteral(".wad"))), "c.wad, B.wad, a.wad");
        EXPECT_TRUE(listed.first() == QStringLiteral("maps") || listed.last() == QStringLiteral("maps"))
            << joined(listed);
        dialog.reject();
    });
    EXPECT_FALSE(services.ShowOpen(loader, dialogStart(loader, dir.path())));
}

} // namespace kw::test
