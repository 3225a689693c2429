#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "gui/qt_services.h"
#include "gui_fixture.h"

namespace kw::test {
namespace {

struct StyleCase {
    int style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    int result;
};

// Catches a style shown with the wrong icon or buttons, a wrong answer value, or CR joins shown as text.
TEST(QtMessageBox, StylesIconsButtonsAndLineBreaks)
{
    const StyleCase cases[] = {
        {.style = vbOKOnly,
         .icon = QMessageBox::NoIcon,
         .buttons = QMessageBox::Ok,
         .press = QMessageBox::Ok,
         .result = vbOK},
        {.style = vbYesNo,
         .icon = QMessageBox::NoIcon,
         .buttons = QMessageBox::Yes | QMessageBox::No,
         .press = QMessageBox::Yes,
         .result = vbYes},
        {.style = vbYesNo,
         .icon = QMessageBox::NoIcon,
         .buttons = QMessageBox::Yes | QMessageBox::No,
         .press = QMessageBox::No,
         .result = vbNo},
        {.style = vbYesNo | vbQuestion,
         .icon = QMessageBox::Question,
         .buttons = QMessageBox::Yes | QMessageBox::No,
         .press = QMessageBox::Yes,
         .result = vbYes},
        {.style = vbCritical,
         .icon = QMessageBox::Critical,
         .buttons = QMessageBox::Ok,
         .press = QMessageBox::Ok,
         .result = vbOK},
    };
    QtServices services;
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.style);
        whenShown<QMessageBox>([&c](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Kestrune Wadbrook"));
            EXPECT_EQ(box->text(), QStringLiteral("first\nsecond\nthird"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            box->button(c.press)->click();
        });
        EXPECT_EQ(services.MsgBox("first\rsecond\r\nthird", c.style, "Kestrune Wadbrook"), c.result);
    }
}

// Catches a port's details put in the box's text (it would fill the screen) or lost, details that
// can't be selected for a copy, and a box without details that offers them.
TEST(QtMessageBox, DetailsStayBehindTheirButton)
{
    QtServices services;
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), QStringLiteral("The Doom executable /games/port ended with exit status 3."));
        EXPECT_EQ(box->detailedText(), QStringLiteral("line 1\nline 2\nline 3\nline 4"));
        const QList<QAbstractButton*> buttons = box->buttons();
        EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* button) {
            return button->text().startsWith(QStringLiteral("Show Details"));
        }));
        auto* details = box->findChild<QTextEdit*>();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(services.MsgBoxWithDetails("The Doom executable /games/port ended with exit status 3.", vbCritical,
                                         "Kestrune Wadbrook", "line 1\rline 2\rline 3\rline 4"),
              vbOK);
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->detailedText(), QString());
        box->button(QMessageBox::Ok)->click();
    });
    services.MsgBox("No details.", vbCritical, "Kestrune Wadbrook");
}

// Catches "Show Details..." opening at the first of a failed port's 200 lines, where the last ones
// are what matter: once opened, the details show their last line at the bottom.
TEST(QtMessageBox, DetailsOpenAtTheirLastLine)
{
    QString details;
    for (int i = 1; i <= 200; ++i)
        details += QStringLiteral("line %1%2").arg(i).arg(i < 200 ? QStringLiteral("\r") : QString());
    QtServices services;
    whenShown<QMessageBox>([](QMessageBox* box) {
        const QList<QAbstractButton*> buttons = box->buttons();
        const auto toggle = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* button) {
            return button->text().startsWith(QStringLiteral("Show Details"));
        });
        auto* text = box->findChild<QTextEdit*>();
        if (toggle == buttons.end() || !text) {
            ADD_FAILURE() << "no details to open";
            box->reject();
            return;
        }
        (*toggle)->click();
        QScrollBar* bar = text->verticalScrollBar();
        EXPECT_TRUE(QTest::qWaitFor([&] { return text->isVisible() && bar->maximum() > 0; }, 2000));
        QTest::qWait(50);
        const int left = 4;
        EXPECT_EQ(text->cursorForPosition(QPoint(left, text->viewport()->height() - 4)).block().text(),
                  QStringLiteral("line 200"));
        EXPECT_NE(text->cursorForPosition(QPoint(left, 4)).block().text(), QStringLiteral("line 1"));
        box->button(QMessageBox::Ok)->click();
    });
    services.MsgBoxWithDetails("The Doom executable /games/port ended with exit status 1.", vbCritical,
                               "Kestrune Wadbrook", details.toStdString());
}

// Catches an input box that shows a default text, that returns the typed text when cancelled, or
// that can't tell a cancel from an empty answer confirmed with OK (Rename's cancel would rename).
TEST(QtInputBox, ReturnsTheConfirmedTextEmptyIncludedAndNothingWhenCancelled)
{
    QtServices services;
    whenShown<QInputDialog>([](QInputDialog* input) {
        EXPECT_EQ(input->windowTitle(), QStringLiteral("ZDoom Wadbrook"));
        EXPECT_EQ(input->labelText(), QStringLiteral("Please enter the new name for the project."));
        EXPECT_EQ(input->textValue(), QString());
        input->setTextValue(QStringLiteral("Deathmatch, 2 players"));
        input->accept();
    });
    EXPECT_EQ(services.InputBox("Please enter the new name for the project.", "ZDoom Wadbrook"),
              "Deathmatch, 2 players");
    whenShown<QInputDialog>([](QInputDialog* input) { input->accept(); });
    EXPECT_EQ(services.InputBox("Please enter the new name for the project.", "ZDoom Wadbrook"), "");
    whenShown<QInputDialog>([](QInputDialog* input) {
        input->setTextValue(QStringLiteral("typed, then cancelled"));
        input->reject();
    });
    EXPECT_EQ(services.InputBox("What is the name of the new Project?", "New Project Wizard"), std::nullopt);
}

} // namespace
} // namespace kw::test
