#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/main_window.h"
#include "gui/qt_services.h"
#include "support/fixture.h"

// Qt values in a failure message as text, where gtest would print their bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " by " << rect.height() << ")";
}

namespace kw::test {

// Qt services whose modal dialogs are answered from a script, as ScriptedServices answers them.
// Only the dialogs themselves are scripted: the window still refreshes before each one, as in the program.
class ScriptedQtServices : public QtServices {
public:
    // Answers the dialogs, and is the system of every window a WindowTest starts.
    ScriptedServices script;

protected:
    bool execFileDialog(CommonDialog& dialog, bool save, const DialogStart& start) override
    {
        return save ? script.ShowSave(dialog, start) : script.ShowOpen(dialog, start);
    }
    int execMessageBox(const std::string& prompt, int style, const std::string& title,
                       const std::string& details) override
    {
        return details.empty() ? script.MsgBox(prompt, style, title)
                               : script.MsgBoxWithDetails(prompt, style, title, details);
    }
    std::optional<std::string> execInputBox(const std::string& prompt, const std::string& title) override
    {
        return script.InputBox(prompt, title);
    }
};

// Runs act on the modal dialog of type T as soon as it is up and visible: the dialog runs its own
// event loop, so the test reaches it from a timer. A dialog that never comes fails the test, and so
// does one that act leaves open for seconds; whatever modal is up then is closed, so a wrong turn
// ends instead of hanging.
template <class T>
void whenShown(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
            QTimer::singleShot(5000, dialog, [dialog] {
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the dialog stayed open";
                    dialog->reject();
                }
            });
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected dialog did not appear";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer->start(10);
}

// From the time on, a modal dialog still open when the watchdog fires fails the test and is closed,
// so a test that took a wrong turn ends instead of hanging.
inline void closeDialogsLeftOpen(QTimer& watchdog, int milliseconds)
{
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a dialog was left open: " << dialog->windowTitle().toStdString();
            dialog->reject();
        }
    });
    watchdog.start(milliseconds);
}

// The real window over a Form1 in a fresh program directory, with scripted dialogs.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the form and the window and runs start-up, as the program does.
    void start() { start(services); }
    // The same with other dialogs, such as the real ones; the system is still services.script.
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
};

} // namespace kw::test
