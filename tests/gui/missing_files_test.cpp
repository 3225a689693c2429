#include <string>

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "gui/file_list_model.h"
#include "gui/file_list_view.h"
#include "gui/project_combo_box.h"
#include "gui_fixture.h"
#include "support/port_scripts.h"

namespace kw::test {
namespace {

std::string stored(const std::string& path)
{
    return "\"" + path + "\"";
}

bool drawnMissing(const QAbstractItemModel* model, int row)
{
    const QModelIndex index = model->index(row, 0);
    return model->data(index, Qt::ToolTipRole).toString() == QStringLiteral("File not found") &&
           model->data(index, FileListModel::kMissingRole).toBool();
}

bool drawnFound(const QAbstractItemModel* model, int row)
{
    const QModelIndex index = model->index(row, 0);
    return !model->data(index, Qt::ToolTipRole).isValid() && !model->data(index, FileListModel::kMissingRole).toBool();
}

bool fieldMissing(const QLineEdit* edit)
{
    return edit->toolTip().endsWith(QStringLiteral("\nFile not found")) && edit->font().italic() &&
           edit->palette().color(QPalette::Active, QPalette::Text) ==
               QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

void activate(QWidget* window)
{
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(window, &event);
}

} // namespace

// Catches a missing PWAD, patch, IWAD or executable drawn like every other entry, a path read with
// its stored-path quotes, a file that exists drawn as missing, and a file removed while the window
// was inactive still drawn as found once the player is back.
TEST_F(WindowTest, MissingFilesAreDrawnAsMissingAndCheckedAgainWhenTheWindowIsActive)
{
    start();
    writeBytes(dir->file("here.wad"), "PWAD");
    writeBytes(dir->file("going.deh"), "patch");
    writeBytes(dir->file("iwad.wad"), "IWAD");
    writeScript(dir->file("port"), "exit 0\n");
    form->wadlist[0].AddItem(stored(dir->file("here.wad")));
    form->wadlist[0].AddItem(stored(dir->file("gone.wad")));
    form->wadlist[0].AddItem("here.wad"); // relative, found where the port starts
    form->wadlist[1].AddItem(stored(dir->file("going.deh")));
    form->workingDirectory = dir->path();
    form->IWAD.Text = stored(dir->file("iwad.wad"));
    form->exePath.Text = stored(dir->file("no port"));
    window->refresh();
    window->show();
    QApplication::processEvents();

    const QAbstractItemModel* pwads = window->list(0)->model();
    const QAbstractItemModel* patches = window->list(1)->model();
    EXPECT_TRUE(drawnFound(pwads, 0));
    EXPECT_TRUE(drawnMissing(pwads, 1));
    EXPECT_TRUE(drawnFound(pwads, 2));
    EXPECT_TRUE(drawnFound(patches, 0));
    EXPECT_FALSE(fieldMissing(widget<QLineEdit>("IWAD")));
    EXPECT_TRUE(fieldMissing(widget<QLineEdit>("exePath")));
    EXPECT_EQ(widget<QLineEdit>("exePath")->toolTip(), QStringLiteral("ZDoom Executable\nFile not found"));

    // Moved away in a file manager while the window was not active; an empty field names no file.
    std::remove(dir->file("going.deh").c_str());
    std::remove(dir->file("iwad.wad").c_str());
    form->exePath.Text = stored(dir->file("port"));
    window->refresh();
    EXPECT_TRUE(drawnFound(patches, 0));
    activate(window.get());
    EXPECT_TRUE(drawnMissing(patches, 0));
    EXPECT_TRUE(fieldMissing(widget<QLineEdit>("IWAD")));
    EXPECT_FALSE(fieldMissing(widget<QLineEdit>("exePath")));
    EXPECT_EQ(widget<QLineEdit>("exePath")->toolTip(), QStringLiteral("ZDoom Executable"));
    form->IWAD.Text.clear();
    window->refresh();
    EXPECT_FALSE(fieldMissing(widget<QLineEdit>("IWAD")));
}

// Catches a long project name clipped at both ends of the heading or cut short in the drop-down
// without a sign, the whole name nowhere to be read, and an open list narrower than its longest
// name or wider than the screen.
TEST_F(WindowTest, LongProjectNamesAreCutAtTheEndWithTheWholeNameInTheTooltip)
{
    start();
    const QString name = QStringLiteral("Speedrun of nios \"UV-max\" attempt on a very long megawad project name");
    form->Combo1.setList(0, name.toStdString());
    form->Label2.Caption = name.toStdString();
    form->Combo1.AddItem(std::string(400, 'w'));
    form->Combo1.selectWithoutClick(0);
    window->refresh();
    window->show();
    QApplication::processEvents();

    auto* heading = widget<QLabel>("Label2");
    EXPECT_TRUE(heading->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(name.startsWith(heading->text().chopped(1)));
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width());
    EXPECT_EQ(heading->toolTip(), name);

    auto* combo = widget<ProjectComboBox>("Combo1");
    EXPECT_TRUE(combo->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(name.startsWith(combo->shownText().chopped(1)));
    EXPECT_EQ(combo->toolTip(), name);

    combo->showPopup();
    QApplication::processEvents();
    const int screenWidth = combo->screen()->availableGeometry().width();
    EXPECT_GE(combo->view()->width(), combo->view()->fontMetrics().horizontalAdvance(name));
    EXPECT_LE(combo->view()->window()->width(), screenWidth);
    EXPECT_EQ(combo->view()->textElideMode(), Qt::ElideRight);
    combo->hidePopup();

    // A short name is shown whole, with no tooltip.
    form->Combo1.setList(0, "Short");
    form->Label2.Caption = "Short";
    window->refresh();
    EXPECT_EQ(heading->text(), QStringLiteral("Short"));
    EXPECT_TRUE(heading->toolTip().isEmpty());
    EXPECT_TRUE(combo->toolTip().isEmpty());
}

// Catches an event from outside (a port's end) that breaks into a command's open dialog instead of
// waiting until the command is done.
TEST_F(WindowTest, APortsEndWaitsForTheRunningCommand)
{
    start();
    std::vector<std::string> order;
    services.script.onDialog = [&](const DialogShown&) {
        window->runWhenIdle([&] { order.push_back("port ended"); });
        order.push_back("dialog");
    };
    services.script.fileAnswers = {std::nullopt};
    window->run([&] { form->Command5_Click(0); });
    order.push_back("command done");
    QApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string> {"dialog", "command done", "port ended"}));
}

} // namespace kw::test
