#pragma once

#include <memory>

#include <QApplication>
#include <QPushButton>

#include "gui/gui_fixture.h"

namespace kw::bench {

// The real window over a fresh program directory, its dialogs scripted, shown offscreen.
struct Window {
    Window() : form((services.script.programDirectory = dir.path(), services), services.script), window(form, services)
    {
        window.show();
        QApplication::processEvents();
    }

    void press(const char* button) { window.findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

    test::TempDir dir;
    test::ScriptedQtServices services;
    Form1 form;
    MainWindow window;
};

// One window for every run, so that each action finds the memory in the steady state of use; main
// removes it before the application goes.
inline std::unique_ptr<Window> shared;

inline Window& sharedWindow()
{
    if (!shared)
        shared = std::make_unique<Window>();
    return *shared;
}

} // namespace kw::bench
