#include <QtGlobal>

#include "gui/qt_messages.h"
#include "gui_fixture.h"
#include "support/standard_error.h"

namespace kw::test {

// Catches Qt's messages left to Qt's own writer, which waits for a terminal nobody reads (here a
// full one), or passed on otherwise than as Qt writes them, one line each.
TEST(QtMessages, GoToStandardErrorAsLinesThatNeverWait)
{
    TempDir dir;
    routeQtMessages();
    {
        OnStandardError terminal(OnStandardError::Output::Terminal);
        ASSERT_GE(terminal.ours, 0);
        terminal.fill();
        qWarning("nobody reads this");
    }
    {
        const OnStandardError file(dir.file("stderr.txt"));
        qWarning("a warning of Qt's %d", 1);
        qInfo() << "and its information";
    }
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(readBytes(dir.file("stderr.txt")), "a warning of Qt's 1\nand its information\n");
}

} // namespace kw::test
