#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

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

} // namespace kw::test
