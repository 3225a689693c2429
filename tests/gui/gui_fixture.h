#pragma once

#include <memory>

#include <QApplication>
#include <QWidget>

#include "gui/main_window.h"
#include "gui/qt_services.h"
#include "support/fixture.h"

namespace kw::test {

// Qt services whose modal dialogs are answered from a script, as ScriptedServices answers them.
// Only the dialogs themselves are scripted: the window still refreshes before each one, as in the program.
class ScriptedQtServices : public QtServices {
public:
    long Shell(const ProcessStart& start) override { return script.Shell(start); }
    bool IsRunning(long processId) override { return script.IsRunning(processId); }
    std::string ProgramDirectory() override { return script.programDirectory; }
    std::string Now() override { return script.Now(); }

    ScriptedServices script;

protected:
    bool execFileDialog(CommonDialog& dialog, bool save) override
    {
        return save ? script.ShowSave(dialog) : script.ShowOpen(dialog);
    }
    int execMessageBox(const std::string& prompt, int style, const std::string& title) override
    {
        return script.MsgBox(prompt, style, title);
    }
    std::string execInputBox(const std::string& prompt, const std::string& title) override
    {
        return script.InputBox(prompt, title);
    }
};

// The real window over a Form1 in a fresh program directory, with scripted dialogs.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the form and the window and runs start-up, as the program does.
    void start() { start(services); }
    // The same over other Qt services, such as ones that show the real dialogs.
    void start(QtServices& with);

    template <class T>
    T* widget(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<TempDir> dir;
    ScriptedQtServices services;
    std::unique_ptr<Form1> form;
    std::unique_ptr<MainWindow> window;
    std::string savedWorkingDirectory;
};

} // namespace kw::test
