#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <set>
#include <stdexcept>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "gui/layout.h"
#include "gui_fixture.h"
#include "window/dialog_rules.h"

namespace kw {
// A place in a failure message as its numbers.
inline void PrintTo(const Placement& place, std::ostream* os)
{
    *os << "{" << place.left << ", " << place.top << ", " << place.width << ", " << place.height << "}";
}
} // namespace kw

namespace kw::test {

namespace {

enum class Kind { Label, Frame, DropDownList, Button, TextField, List };

// The window as it is drawn up, written out here on its own so that a wrong row of the table the
// window is built from shows as a difference: positions in twips, inside the parent frame if any.
struct Row {
    const char* name;
    Kind kind;
    const char* caption;
    const char* parent; // nullptr: the window
    struct {
        int left, top, width, height;
    } twips;
};

const Row kWindow[] = {
    // name, kind, caption, parent frame, then left, top, width, height as the window table gives them
    {"Label2", Kind::Label, "ZDoom/Ultimate Doom", nullptr, {0, 0, 7215, 315}},
    {"Frame1", Kind::Frame, "Project Name", nullptr, {0, 300, 2475, 1035}},
    {"Combo1", Kind::DropDownList, "", "Frame1", {60, 180, 2355, 315}},
    {"Command8", Kind::Button, "N&ew...", "Frame1", {60, 600, 795, 315}},
    {"Command9", Kind::Button, "Re&name", "Frame1", {840, 600, 795, 315}},
    {"Command11", Kind::Button, "&Delete", "Frame1", {1620, 600, 795, 315}},
    {"Frame3", Kind::Frame, "Name of ZDoom.exe and IWAD", nullptr, {2520, 300, 4695, 1035}},
    {"exePath", Kind::TextField, "", "Frame3", {60, 240, 3555, 315}},
    {"Command1", Kind::Button, "&EXE", "Frame3", {3660, 240, 915, 315}},
    {"IWAD", Kind::TextField, "", "Frame3", {60, 600, 3555, 315}},
    {"Command10", Kind::Button, "I&WAD", "Frame3", {3660, 600, 915, 315}},
    {"Frame2", Kind::Frame, "Custom PWADs", nullptr, {0, 1320, 7215, 1755}},
    {"wadlist_0", Kind::List, "", "Frame2", {120, 180, 5595, 1500}},
    {"Command5_0", Kind::Button, "&1 Add", "Frame2", {5760, 180, 1395, 315}},
    {"Command4_0", Kind::Button, "&2 Remove", "Frame2", {5760, 480, 1395, 315}},
    {"Command2_0", Kind::Button, "&3 Move Up", "Frame2", {5760, 780, 1395, 315}},
    {"Command3_0", Kind::Button, "&4 Move Down", "Frame2", {5760, 1080, 1395, 315}},
    {"Command6_0", Kind::Button, "&5 Clear", "Frame2", {5760, 1380, 1395, 315}},
    {"Frame4", Kind::Frame, "DeHackEd Patch", nullptr, {0, 3060, 7215, 1785}},
    {"wadlist_1", Kind::List, "", "Frame4", {60, 180, 5655, 1500}},
    {"Command5_1", Kind::Button, "&6 Add", "Frame4", {5760, 180, 1395, 315}},
    {"Command4_1", Kind::Button, "&7 Remove", "Frame4", {5760, 480, 1395, 315}},
    {"Command2_1", Kind::Button, "&8 Move Up", "Frame4", {5760, 780, 1395, 315}},
    {"Command3_1", Kind::Button, "&9 Move Down", "Frame4", {5760, 1080, 1395, 315}},
    {"Command6_1", Kind::Button, "&0 Clear", "Frame4", {5760, 1380, 1395, 315}},
    {"Frame5", Kind::Frame, "Additional Parameters", nullptr, {0, 4860, 7215, 795}},
    {"Text1", Kind::TextField, "", "Frame5", {120, 240, 4755, 375}},
    {"Label1",
     Kind::Label,
     "Here you can add any last-minute parameters that are not supported by Wadbrook.",
     "Frame5",
     {4980, 120, 2175, 615}},
};

// The control's caption as its kind shows it, or nullopt when it is not of that kind.
std::optional<QString> captionOf(QWidget* control, Kind kind)
{
    switch (kind) {
    case Kind::Label:
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        break;
    case Kind::Frame:
        if (auto* frame = qobject_cast<QGroupBox*>(control))
            return frame->title();
        break;
    case Kind::DropDownList:
        if (auto* combo = qobject_cast<QComboBox*>(control); combo && !combo->isEditable())
            return QString();
        break;
    case Kind::Button:
        if (auto* button = qobject_cast<QPushButton*>(control))
            return button->text();
        break;
    case Kind::TextField:
        if (qobject_cast<QLineEdit*>(control))
            return QString();
        break;
    case Kind::List:
        if (qobject_cast<QListView*>(control))
            return QString();
        break;
    }
    return std::nullopt;
}

QRect tableRect(const Row& row)
{
    return QRect(row.twips.left / 15, row.twips.top / 15, row.twips.width / 15, row.twips.height / 15);
}

const ControlRow* layoutRow(const char* name)
{
    for (int i = 0; i < kLayoutCount; ++i) {
        if (std::string_view(kLayout[i].name) == name)
            return &kLayout[i];
    }
    return nullptr;
}

} // namespace

// Catches a control that is missing, of the wrong kind, misplaced, mis-sized or mis-captioned
// against the window as drawn up, and a control built that it does not have. The fonts decide how
// far the rows grow (see WindowLayout), so the window holds the table's columns exactly and its
// rows at least as tall and no higher up; the table it is built from holds every row exactly.
TEST_F(WindowTest, EveryControlOfTheTableHasItsCaptionAndGeometry)
{
    start();
    std::set<std::string> names;
    for (const Row& row : kWindow) {
        SCOPED_TRACE(row.name);
        names.insert(row.name);
        const ControlRow* placed = layoutRow(row.name);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(QRect(placed->left, placed->top, placed->width, placed->height),
                  QRect(row.twips.left, row.twips.top, row.twips.width, row.twips.height));
        EXPECT_EQ(placed->parent ? std::string(placed->parent) : std::string(), row.parent ? row.parent : "");
        QWidget* control = widget<QWidget>(row.name);
        ASSERT_NE(control, nullptr);
        const QRect table = tableRect(row);
        EXPECT_EQ(control->x(), table.x());
        EXPECT_EQ(control->width(), table.width());
        EXPECT_GE(control->y(), table.y());
        EXPECT_GE(control->height(), table.height());
        EXPECT_EQ(control->parentWidget()->objectName(),
                  row.parent ? QString::fromLatin1(row.parent) : QStringLiteral("client"));
        EXPECT_EQ(captionOf(control, row.kind), QString::fromLatin1(row.caption));
    }
    for (int i = 0; i < kLayoutCount; ++i)
        EXPECT_TRUE(names.contains(kLayout[i].name)) << kLayout[i].name << " is not a control of the window";
    const auto* combo2 = widget<QWidget>("Combo2");
    EXPECT_TRUE(combo2 == nullptr || !combo2->isVisible());
    EXPECT_EQ(widget<QWidget>("client")->width(), 483);
    EXPECT_GE(widget<QWidget>("client")->height(), 380);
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

namespace {

// The window table as the layout reads it, from the rows written out above.
std::vector<ControlRow> tableOfTheWindow()
{
    std::vector<ControlRow> table;
    for (const Row& row : kWindow)
        table.push_back({row.name, ControlKind::Label, row.caption, row.parent, row.twips.left, row.twips.top,
                         row.twips.width, row.twips.height});
    return table;
}

size_t rowOf(const std::vector<ControlRow>& table, const char* name)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::string_view(table[i].name) == name)
            return i;
    }
    throw std::invalid_argument(name);
}

} // namespace

// Catches rows that grow although every control fits (a need equal to the table's counts as a
// fit, and so does a caption that ends where the control under it begins).
TEST(WindowLayout, WhereEveryControlFitsTheWindowIsTheTable)
{
    const std::vector<ControlRow> table = tableOfTheWindow();
    std::vector<RoomNeeded> needs;
    for (const ControlRow& row : table)
        needs.push_back({.height = pixels(row.height)});
    needs[rowOf(table, "Frame1")] = {.captionBottom = 12, .captionLeft = 0, .captionRight = 165};
    const WindowLayout layout = layOut(table, needs);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(layout.controls[i], (Placement {tableRect(kWindow[i]).x(), tableRect(kWindow[i]).y(),
                                                  tableRect(kWindow[i]).width(), tableRect(kWindow[i]).height()}));
    }
    EXPECT_EQ(layout.clientHeight, 380);
}

// Catches a row that grows without what stands beside it or the frames around it, something
// below it that does not move down, room added twice for two controls of one row, and a caption
// that moves controls not under it.
TEST(WindowLayout, ARowGrowsAtTheFootOfWhatNeedsMoreRoom)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, RoomNeeded>> needs;
        std::vector<std::pair<const char*, Placement>> placed;
        int clientHeight;
    };
    const Case cases[] = {
        {"a field taller than its row",
         {{"exePath", {.height = 36}}},
         {{"exePath", {4, 16, 237, 36}},
          {"Command1", {244, 16, 61, 36}},
          {"IWAD", {4, 55, 237, 21}},
          {"Command10", {244, 55, 61, 21}},
          {"Frame3", {168, 20, 313, 84}},
          {"Frame1", {0, 20, 165, 84}},
          {"Combo1", {4, 12, 157, 21}},
          {"Command8", {4, 55, 53, 21}},
          {"Frame2", {0, 103, 481, 117}},
          {"Label1", {332, 8, 145, 41}}},
         395},
        {"a caption deeper than the control under it",
         {{"Frame1", {.captionBottom = 18, .captionLeft = 0, .captionRight = 80}}},
         {{"Combo1", {4, 18, 157, 21}},
          {"Frame1", {0, 20, 165, 75}},
          {"Frame3", {168, 20, 313, 75}},
          {"exePath", {4, 22, 237, 21}},
          {"Command8", {4, 46, 53, 21}}},
         386},
        {"two controls of one row",
         {{"Combo1", {.height = 22}}, {"exePath", {.height = 22}}},
         {{"Combo1", {4, 12, 157, 22}}, {"exePath", {4, 16, 237, 22}}, {"IWAD", {4, 41, 237, 21}}},
         381},
        {"a caption beside a taller control",
         {{"Frame5", {.captionBottom = 20, .captionLeft = 0, .captionRight = 124}}},
         {{"Text1", {8, 20, 317, 25}}, {"Label1", {332, 8, 145, 45}}, {"Frame5", {0, 324, 481, 57}}},
         384},
    };
    const std::vector<ControlRow> table = tableOfTheWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RoomNeeded> needs(table.size());
        for (const auto& [name, need] : c.needs)
            needs[rowOf(table, name)] = need;
        const WindowLayout layout = layOut(table, needs);
        for (const auto& [name, placement] : c.placed) {
            SCOPED_TRACE(name);
            EXPECT_EQ(layout.controls[rowOf(table, name)], placement);
        }
        EXPECT_EQ(layout.clientHeight, c.clientHeight);
    }
}

// Catches a window that does not start centred, or that starts with its top edge (where the
// title bar is) above a screen it is taller than, as at twice the scale on a small screen.
TEST_F(WindowTest, TheWindowStartsCentredWithItsTopLeftOnTheScreen)
{
    start();
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Centred as its frame is known before it is shown: within the frame's edges.
    const QSize edges = frame.size() - window->size();
    if (frame.height() <= room.height()) {
        EXPECT_LE(std::abs(frame.center().y() - room.center().y()), edges.height() / 2 + 1);
    }
    if (frame.width() <= room.width()) {
        EXPECT_LE(std::abs(frame.center().x() - room.center().x()), edges.width() / 2 + 1);
    }
    EXPECT_GE(frame.top(), room.top());
    EXPECT_GE(frame.left(), room.left());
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
    EXPECT_EQ(info.style, vbOKOnly);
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
    // Set once the window has been painted.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->windowIcon().isNull(); }, 2000));
    EXPECT_EQ(window->windowIcon().availableSizes(), sizes);
    EXPECT_EQ(window->windowIcon().pixmap(18).size(), QSize(18, 18));

    QtServices real;
    real.setWindow(window.get());
    const std::function<void()> dialogs[] = {
        [&] { real.MsgBox("Are you sure?", vbYesNo, kAppTitle); },
        [&] { real.InputBox("Please enter the new name for the project.", "ZDoom Wadbrook"); },
        [&] { real.ShowOpen(form->loader, dialogStart(form->loader, form->workingDirectory)); },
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
        EXPECT_EQ(readBytes(dir->file("launch.ini")), crlf({" 0 ", " 1 ", "ZDoom/Ultimate Doom", "doom.cfg"}));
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
        {"without a file", [] { throw VbError(errInvalidProperty, "Invalid property value"); },
         "Invalid property value"},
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

// Catches a bug inside a button's command swallowed on its way from the button: a fault at Add's
// dialog must come out as the one critical message, the list unchanged.
TEST_F(WindowTest, ABugInsideACommandReachesTheCriticalMessage)
{
    start();
    services.script.onDialog = [](const DialogShown&) { throw std::out_of_range("index past the end"); };
    widget<QPushButton>("Command5_0")->click();
    ASSERT_EQ(services.script.messages.size(), 1u);
    EXPECT_EQ(services.script.messages[0].prompt, "index past the end");
    EXPECT_EQ(services.script.messages[0].style, vbCritical);
    EXPECT_EQ(form->wadlist[0].ListCount(), 0);
}

} // namespace kw::test
