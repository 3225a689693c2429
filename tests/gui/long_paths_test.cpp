#include <string>

#include <QScrollBar>

#include "gui/file_list_view.h"
#include "gui_fixture.h"

namespace kw::test {

// Catches a list that lays long paths out at full width behind a horizontal scroll bar, where
// every entry of a deep folder shows the same start and none shows its file name.
TEST_F(WindowTest, LongPathsFitTheListsCutInTheMiddle)
{
    start();
    const std::string folder = "/home/someone/Games/Doom/a rather long folder name for megawads/2024 releases/";
    for (int index = 0; index < 2; ++index) {
        for (int i = 0; i < 12; ++i)
            form->wadlist[static_cast<size_t>(index)].AddItem("\"" + folder + "map" + std::to_string(i) + ".wad\"");
    }
    window->refresh();
    window->show();
    QApplication::processEvents();

    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        FileListView* view = window->list(index);
        EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(view->verticalScrollBar()->isVisible());
        for (int row : {0, 11}) {
            const QRect shown = view->visualRect(view->model()->index(row, 0));
            EXPECT_LE(shown.right(), view->viewport()->width());
        }
    }
}

} // namespace kw::test
