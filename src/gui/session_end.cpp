#include "session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "main_window.h"
#include "platform/end_signals.h"

namespace kw {

SessionEnd::SessionEnd(MainWindow& window)
{
    const int pipe = holdEndSignals();
    if (pipe >= 0) {
        signals_ = new QSocketNotifier(pipe, QSocketNotifier::Read, this);
        connect(signals_, &QSocketNotifier::activated, this, [&window] {
            while (takeEndSignal() != 0) {
            }
            window.endSession();
        });
    }
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [&window](QSessionManager&) { window.endSession(); });
}

} // namespace kw
