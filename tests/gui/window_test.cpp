#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "gui/layout.h"
#include "gui_fixture.h"

namespace kw::test {

// Catches a control that is missing, misplaced, mis-sized or mis-captioned against the window table.
TEST_F(WindowTest, EveryControlOfTheTableHasItsCaptionAndGeometry)
{
    start();
    for (int i = 0; i < kLayoutCount; ++i) {
        const ControlSpec& row = kLayout[i];
        SCOPED_TRACE(row.name);
        QWidget* control = widget<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), QRect(row.left / 15, row.top / 15, row.width / 15, row.height / 15));
        EXPECT_EQ(control->parentWidget()->objectName(),
                  row.parent ? QString::fromLatin1(row.parent) : QStringLiteral("client"));
        const QString caption = QString::fromLatin1(row.caption);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), caption);
        } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            EXPECT_EQ(frame->title(), caption);
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), caption);
        }
    }
    EXPECT_EQ(widget<QWidget>("client")->size(), QSize(483, 380));
    EXPECT_FALSE(widget<QComboBox>("Combo2")->isVisible());
    EXPECT_TRUE(widget<QLineEdit>("exePath")->isReadOnly());
    EXPECT_TRUE(widget<QLineEdit>("IWAD")->isReadOnly());
    EXPECT_FALSE(widget<QLineEdit>("Text1")->isReadOnly());
    EXPECT_EQ(widget<QLineEdit>("exePath")->toolTip(), QStringLiteral("ZDoom Executable"));
    EXPECT_EQ(widget<QLineEdit>("IWAD")->toolTip(), QStringLiteral("Your IWAD"));
    for (const char* name : {"wadlist_0", "wadlist_1"}) {
        auto* list = widget<QListView>(name);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(list->toolTip(), QStringLiteral("No files selected"));
        EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 9.75);
    }
    EXPECT_EQ(widget<QLabel>("Label2")->font().pointSizeF(), 12.0);
    EXPECT_TRUE(widget<QLabel>("Label2")->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrune Wadbrook"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

// Catches a menu bar with drop-downs, a wrong order or a wrong caption.
TEST_F(WindowTest, MenuBarHoldsFourCommandsInOrder)
{
    start();
    const QList<QAction*> actions = window->menuBar()->actions();
    ASSERT_EQ(actions.size(), 4);
    const char* captions[] = {"&Play", "Save to Ba&tch", "&Info", "E&xit"};
    const char* names[] = {"play_click", "batch_click", "info_click", "exit_click"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(actions[i]->menu(), nullptr);
    }
}

// Catches a wrong Info title or message, or lines joined otherwise than by CR LF.
TEST_F(WindowTest, InfoShowsItsTitleAndFourLines)
{
    start();
    window->menuBar()->actions()[2]->trigger();
    ASSERT_EQ(services.script.messages.size(), 1u);
    const MessageShown& info = services.script.messages[0];
    EXPECT_EQ(info.title, "Kestrune Wadbrook v2.7.0");
    EXPECT_EQ(info.style, 0);
    EXPECT_EQ(info.prompt, "Kestrune Wadbrook was designed for loading ZDoom related\r\n"
                           "files, however it was found to be very useful for launching any\r\n"
                           "port, including Legacy and DosDoom.  You can set up projects\r\n"
                           "for each port if you wish.");
}

// Catches a window or a dialog it owns without the program's icon in every size shipped, such as
// when the resources compiled into the library are not linked into the program.
TEST_F(WindowTest, WindowAndItsDialogsCarryTheIconInEverySize)
{
    start();
    const QList<QSize> sizes {QSize(18, 18), QSize(48, 48), QSize(256, 256)};
    EXPECT_EQ(window->windowIcon().availableSizes(), sizes);
    EXPECT_EQ(window->windowIcon().pixmap(18).size(), QSize(18, 18));

    QtServices real;
    real.setWindow(window.get());
    const std::function<void()> dialogs[] = {
        [&] { real.MsgBox("Are you sure?", vbYesNo, kAppTitle); },
        [&] { real.InputBox("Please enter the new name for the project.", "ZDoom Wadbrook"); },
        [&] { real.ShowOpen(form->loader, form->workingDirectory); },
    };
    for (const auto& show : dialogs) {
        whenShown<QDialog>([&sizes](QDialog* dialog) {
            EXPECT_EQ(dialog->windowIcon().availableSizes(), sizes) << dialog->metaObject()->className();
            dialog->reject();
        });
        show();
    }
}

// Catches Exit and the close box taking different paths, or the closing procedure running twice.
TEST_F(WindowTest, ExitAndTheCloseBoxEachRunTheClosingProcedureOnce)
{
    for (const bool viaExit : {true, false}) {
        SCOPED_TRACE(viaExit ? "Exit" : "close box");
        SetUp();
        start();
        std::filesystem::remove(dir->file("launch.ini"));
        form->Text1.Text = "-fast";
        if (viaExit)
            window->menuBar()->actions()[3]->trigger();
        else
            window->close();
        QApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({"-1 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"}));
        EXPECT_NE(readBytes(dir->file("doom.cfg")).find("\r\n-fast\r\n"), std::string::npos);
        // A second close finds the procedure done and writes nothing more.
        std::filesystem::remove(dir->file("launch.ini"));
        window->close();
        EXPECT_FALSE(fileExists(dir->file("launch.ini")));
        TearDown();
    }
}

// Catches the parameters field keeping a partial selection when it gets the focus by Tab or by mouse.
TEST_F(WindowTest, Text1SelectsAllWhenItGetsTheFocus)
{
    start();
    auto* text1 = widget<QLineEdit>("Text1");
    text1->setText(QStringLiteral("-warp 1 1"));
    form->Text1.Text = "-warp 1 1";
    window->activateWindow();
    widget<QPushButton>("Command6_1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget<QPushButton>("Command6_1"), Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(text1->hasFocus());
    EXPECT_EQ(text1->selectedText(), QStringLiteral("-warp 1 1"));

    widget<QPushButton>("Command1")->setFocus();
    QTest::mouseClick(text1, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(text1->selectedText(), QStringLiteral("-warp 1 1"));
    EXPECT_EQ(form->Text1.SelStart, 0);
    EXPECT_EQ(form->Text1.SelLength, 9);
}

} // namespace kw::test

namespace kw::test {

// Catches an error that no handler caught being shown past the dialogs service (a test could not
// answer it) or without the file it names.
TEST_F(WindowTest, AnUncaughtErrorIsOneCriticalMessageNamingItsFile)
{
    start();
    struct Case {
        const char* name;
        std::function<void()> handler;
        std::string prompt;
    };
    const Case cases[] = {
        {"with a file", [] { throw VbError(errPermissionDenied, "Permission denied", "/games/launch.ini"); },
         "/games/launch.ini\rPermission denied"},
        {"without a file", [] { throw VbError(errInvalidProperty, "Invalid property value"); }, "Invalid property value"},
        {"not ours", [] { throw std::runtime_error("out of luck"); }, "out of luck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.script.messages.clear();
        window->run(c.handler);
        ASSERT_EQ(services.script.messages.size(), 1u);
        EXPECT_EQ(services.script.messages[0].prompt, c.prompt);
        EXPECT_EQ(services.script.messages[0].style, vbCritical);
        EXPECT_EQ(services.script.messages[0].title, kAppTitle);
    }
}

} // namespace kw::test
