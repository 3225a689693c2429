#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include "gui/layout.h"
#include "gui_fixture.h"

namespace kw::test {

// Catches buttons that only Space presses: a keyboard user tabs to a button and presses Enter.
TEST_F(WindowTest, EnterPressesTheFocusedButton)
{
    start();
    window->show();
    QApplication::processEvents();
    int buttons = 0;
    for (int i = 0; i < kLayoutCount; ++i) {
        auto* button = qobject_cast<QPushButton*>(widget<QWidget>(kLayout[i].name));
        if (button == nullptr)
            continue;
        SCOPED_TRACE(kLayout[i].name);
        ++buttons;
        // Only the signal is watched: the handler is cut off, so no dialog opens.
        button->disconnect(window.get());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter);
        EXPECT_EQ(clicked.count(), 2);
    }
    EXPECT_EQ(buttons, 15);
}

namespace {

class PlayMenuKeys : public WindowTest {
protected:
    void TearDown() override
    {
        WindowTest::TearDown();
        QApplication::setStyle(style_);
    }

    // The window under this style, active, with a port chosen or none.
    void startIn(const QString& style, bool withPort)
    {
        ASSERT_TRUE(QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
            << "no style " << style.toStdString() << ": install adwaita-qt6 (scripts/setup.sh test)";
        QApplication::setStyle(style);
        start();
        if (withPort)
            form->exePath.Text = "\"/usr/games/woof\"";
        form->IWAD.Text = "\"/iwads/doom2.wad\"";
        form->Text1.Text = "-nosound -fast";
        window->refresh();
        window->activateWindow();
        QApplication::processEvents();
    }
    QMenuBar* bar() const { return window->menuBar(); }
    QAction* play() const { return widget<QAction>("play_click"); }

    // Presses the key on the widget and, once a menu is up, runs act on it; false when none opened.
    static bool pressForMenu(QWidget* on, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             const std::function<void(QMenu*)>& act)
    {
        bool shown = false;
        QTimer::singleShot(50, qApp, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            shown = menu != nullptr;
            if (menu)
                act(menu);
            if (QApplication::activePopupWidget() != nullptr)
                QApplication::activePopupWidget()->close();
        });
        QTest::keyClick(on, key, modifiers);
        QApplication::processEvents();
        return shown;
    }

private:
    QString style_ = QApplication::style()->name();
};

} // namespace

// Catches Play's menu out of the keyboard's reach: the Menu key or Shift+F10 on Play walked to,
// and F10 from the project list, a list, a field and a button (under a style that walks no menu
// bar with Alt too); a menu placed elsewhere than below Play, which is not drawn as open, with no
// entry current or with the submenu first in line opened; and an Escape that leaves the keyboard elsewhere than it was (the
// walk on Play, the widget, the field's selection).
TEST_F(PlayMenuKeys, PlaysMenuOpensFromEachKeyAndEscapeGivesTheKeyboardBack)
{
    struct Case {
        const char* style;
        const char* focus; // nullptr: the menu bar walked to Play with Alt
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool withPort;
    };
    const Case cases[] = {
        {"Fusion", nullptr, Qt::Key_Menu, Qt::NoModifier, true},
        {"Fusion", nullptr, Qt::Key_F10, Qt::ShiftModifier, true},
        {"Fusion", nullptr, Qt::Key_F10, Qt::NoModifier, true},
        {"Fusion", "Combo1", Qt::Key_F10, Qt::NoModifier, true},
        {"Fusion", "wadlist_0", Qt::Key_F10, Qt::NoModifier, true},
        {"Fusion", "Text1", Qt::Key_F10, Qt::NoModifier, true},
        {"Fusion", "Command5_0", Qt::Key_F10, Qt::NoModifier, true},
        {"Fusion", "wadlist_1", Qt::Key_F10, Qt::NoModifier, false},
        {"Adwaita", "wadlist_0", Qt::Key_F10, Qt::NoModifier, true},
        {"Adwaita-Dark", "Text1", Qt::Key_F10, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + (c.focus ? c.focus : "walked") + " " +
                     QKeySequence(c.key | c.modifiers).toString().toStdString() + (c.withPort ? "" : ", no port"));
        WindowTest::TearDown();
        WindowTest::SetUp();
        startIn(QString::fromLatin1(c.style), c.withPort);
        const QRect item = bar()->actionGeometry(play());
        const QImage plain = bar()->grab(item).toImage();
        QWidget* on = nullptr;
        if (c.focus == nullptr) {
            QTest::keyClick(widget<QWidget>("Combo1"), Qt::Key_Alt);
            ASSERT_TRUE(bar()->hasFocus());
            ASSERT_EQ(bar()->activeAction(), play());
            on = bar();
        } else {
            on = widget<QWidget>(c.focus);
            on->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), on);
        }
        auto* text1 = widget<QLineEdit>("Text1");
        text1->setSelection(3, 5);

        const bool shown = pressForMenu(on, c.key, c.modifiers, [&](QMenu* menu) {
            EXPECT_EQ(menu->objectName(), QStringLiteral("playMenu"));
            EXPECT_EQ(menu->geometry().topLeft(), bar()->mapToGlobal(QPoint(item.left(), item.bottom() + 1)));
            const char* first = c.withPort ? "Copy Command Line" : "Play from";
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_EQ(menu->activeAction()->text(), QString::fromLatin1(first));
            EXPECT_FALSE(menu->findChild<QMenu*>(QStringLiteral("playFromMenu"))->isVisible());
            // Play is drawn as the item whose menu is open.
            EXPECT_NE(bar()->grab(item).toImage(), plain);
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        EXPECT_TRUE(shown) << "no menu opened";
        if (c.focus == nullptr) {
            EXPECT_TRUE(bar()->hasFocus());
            EXPECT_EQ(bar()->activeAction(), play());
        } else {
            EXPECT_EQ(QApplication::focusWidget(), on);
            EXPECT_FALSE(bar()->hasFocus());
        }
        EXPECT_EQ(text1->selectionStart(), 3);
        EXPECT_EQ(text1->selectedText(), QStringLiteral("sound"));
        EXPECT_EQ(form->Text1.Text, "-nosound -fast");
    }
}

// Catches an entry chosen in the menu opened from the walk that leaves the menu bar walked (the
// keyboard stuck on Play instead of where it was before Alt), and an entry that does not run.
TEST_F(PlayMenuKeys, AnEntryChosenFromTheWalkEndsIt)
{
    startIn(QStringLiteral("Fusion"), true);
    auto* list = widget<QWidget>("wadlist_0");
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Alt);
    ASSERT_EQ(bar()->activeAction(), play());
    QApplication::clipboard()->clear();
    EXPECT_TRUE(pressForMenu(bar(), Qt::Key_Menu, Qt::NoModifier, [](QMenu* menu) {
        ASSERT_EQ(menu->activeAction()->objectName(), QStringLiteral("copyCommandLine_click"));
        QTest::keyClick(menu, Qt::Key_Return);
    }));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), form->playCommandLine().commandLine);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(bar()->hasFocus());
    EXPECT_EQ(bar()->activeAction(), nullptr);
}

} // namespace kw::test
