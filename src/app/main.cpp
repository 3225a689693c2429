#include <cstdio>

#include <QApplication>

#include "gui/main_window.h"
#include "gui/port_watch.h"
#include "gui/qt_services.h"
#include "gui/session_end.h"
#include "platform/end_signals.h"
#include "platform/posix_platform.h"
#include "window/form1.h"
#include "window/program_options.h"

int main(int argc, char* argv[])
{
    // Answered before Qt looks for a display and before any settings file is read.
    if (const auto answer = kw::commandLineAnswer({argv + 1, argv + argc})) {
        const bool written = std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    // From here on a SIGTERM, SIGHUP or SIGINT waits for the window to close as Exit does.
    kw::holdEndSignals();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrune-wadbrook"));
    QApplication::setWindowIcon(kw::programIcon());
    QApplication::setDesktopFileName(QStringLiteral("kestrune-wadbrook"));

    kw::PosixPlatform system;
    kw::QtServices dialogs;
    kw::Form1 form(dialogs, system);
    kw::MainWindow window(form, dialogs);
    kw::SessionEnd sessionEnd(window);
    kw::PortWatch portWatch(system, window);
    window.run([&form] { form.Form_Load(); });
    window.show();
    const int status = QApplication::exec();
    // A quit from outside (the session manager) that left the window open still closes it as Exit does.
    window.finishSession();
    return status;
}
