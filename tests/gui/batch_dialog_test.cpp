#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "gui_fixture.h"
#include "launch/batch_line.h"
#include "window/dialog_rules.h"

namespace kw::test {
namespace {

void typeName(QFileDialog* dialog, const QString& name)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, name);
}

// Clicks the button; a box without it (a wrong box, already failed) is closed all the same.
void answer(QMessageBox* box, QMessageBox::StandardButton button)
{
    if (QAbstractButton* shown = box->button(button))
        shown->click();
    else
        box->reject();
}

void accept(QFileDialog* dialog)
{
    QMetaObject::invokeMethod(dialog, "accept");
}

class BatchDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        folder = dir->file("games");
        std::filesystem::create_directory(folder);
        services.script.workingDirectory = folder;
        start(real);
        closeDialogsLeftOpen(watchdog, 20000);
        form->exePath.Text = "\"/Doom/port.exe\"";
        form->Text1.Text = "-warp 1 1";
    }

    void saveToBatch() { window->menuBar()->actions()[1]->trigger(); }

    QtServices real;
    QTimer watchdog;
    std::string folder;
    const std::string script = "#!/bin/sh\n\"/Doom/port.exe\" -iwad  -warp 1 1\n";
};

} // namespace

// Catches a Save dialog with the wrong title, filter, mode or offered name, and a confirmation
// that is not the plain OK box with the full path on its own line.
TEST_F(BatchDialogTest, ShowsTheBatchSaveDialogThenTheConfirmation)
{
    form->loader.FileName = "/Doom/port.exe";
    QString confirmation;
    QString confirmationTitle;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Type a Batch file name"));
        EXPECT_EQ(dialog->nameFilters(), QStringList {QStringLiteral("Batch files (.bat) (*.bat)")});
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Batch files (.bat) (*.bat)"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString());
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromLocal8Bit(folder));
        whenShown<QMessageBox>([&](QMessageBox* box) {
            confirmation = box->text();
            confirmationTitle = box->windowTitle();
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            answer(box, QMessageBox::Ok);
        });
        typeName(dialog, QStringLiteral("deathmatch"));
        accept(dialog);
    });
    saveToBatch();

    const std::string target = folder + "/deathmatch.bat";
    EXPECT_EQ(readBytes(target), script);
    EXPECT_EQ(confirmation, QStringLiteral("Your batch file is ready.  Double click:\n") +
                                QString::fromLocal8Bit(target) + QStringLiteral("\nto play your game."));
    EXPECT_EQ(confirmationTitle, QStringLiteral("Kestrune Wadbrook"));
}

// Catches an existing batch file replaced without the question, also when the typed name only
// reaches it through the added ".bat", and a No that writes anyway or closes the dialog.
TEST_F(BatchDialogTest, AsksBeforeReplacingAndNoKeepsTheFile)
{
    const std::string target = folder + "/deathmatch.bat";
    writeBytes(target, "old");
    int questions = 0;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        typeName(dialog, QStringLiteral("deathmatch"));
        whenShown<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            answer(box, QMessageBox::No);
        });
        accept(dialog);
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(readBytes(target), "old");

        whenShown<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            whenShown<QMessageBox>([](QMessageBox* confirmation) { confirmation->accept(); });
            answer(box, QMessageBox::Yes);
        });
        accept(dialog);
    });
    saveToBatch();

    EXPECT_EQ(questions, 2);
    EXPECT_EQ(readBytes(target), script);
}

// Catches the dialog and the core completing a typed name by different rules, which would let a
// file be replaced without the dialog's question.
TEST_F(BatchDialogTest, DialogCompletesNamesByTheSameRuleAsTheCore)
{
    // Not ".hidden": Qt's own dialog sometimes takes a typed hidden name for its folder and stays open.
    for (const char* typed : {"deathmatch", "my.game", "deathmatch.", "deathmatch.bat"}) {
        SCOPED_TRACE(typed);
        CommonDialog dialog;
        dialog.DialogTitle = "Type a Batch file name";
        dialog.Filter = "Batch files (.bat)|*.bat";
        dialog.Flags = cdlOverwritePrompt | cdlHideReadOnly;
        dialog.DefaultExt = kBatchExtension;
        whenShown<QFileDialog>([typed](QFileDialog* shown) {
            typeName(shown, QString::fromLatin1(typed));
            accept(shown);
            if (shown->isVisible()) {
                ADD_FAILURE() << "the dialog did not take the name";
                shown->reject();
            }
        });
        ASSERT_TRUE(real.ShowSave(dialog, dialogStart(dialog, form->workingDirectory)));
        EXPECT_EQ(dialog.FileName, withDefaultExtension(folder + "/" + typed, kBatchExtension));
    }
}

} // namespace kw::test
