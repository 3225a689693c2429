/*
 * Routes the end signals and the session manager's request to the window, or to the dialogs while
 * no window exists, through a notifier that runs the given callback in the event loop.
 */
#include "session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "main_window.h"
#include "qt_services.h"
#include "platform/end_signals.h"

namespace kw {

SessionEnd::SessionEnd(MainWindow& window)
{
    onEndSignal([&window] { window.endSession(); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [&window](QSessionManager&) { window.endSession(); });
}

SessionEnd::SessionEnd(QtServices& dialogs)
{
    onEndSignal([&dialogs] { dialogs.abandonDialogs(); });
}

void SessionEnd::onEndSignal(std::function<void()> end)
{
    const int pipe = holdEndSignals();
    if (pipe < 0)
        return;
    signals_ = new QSocketNotifier(pipe, QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [end = std::move(end)] {
        // Emptied first, so that several signals pending together end the session once.
        while (takeEndSignal() != 0) {
        }
        end();
    });
}

} // namespace kw
