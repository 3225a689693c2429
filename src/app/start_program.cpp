#include "start_program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include "gui/main_window.h"
#include "gui/port_watch.h"
#include "gui/qt_messages.h"
#include "gui/qt_services.h"
#include "gui/session_end.h"
#include "gui/single_instance.h"
#include "platform/end_signals.h"
#include "platform/instance_socket.h"
#include "platform/own_lines.h"
#include "platform/posix_platform.h"
#include "storage/startup_files.h"
#include "window/form1.h"
#include "window/program_options.h"

namespace kw {

std::optional<int> answerWithoutStarting(int argc, char* argv[], unsigned closedAtStart)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Answered before Qt looks for a display and before any settings file is read. Plain writes:
    // nothing is unsaved yet and a signal still ends the program at once, and the text asked for
    // is waited for rather than dropped.
    if (const auto answer = commandLineAnswer(arguments)) {
        // Into the /dev/null that stands for a closed standard output (descriptor 1), nothing is written.
        const bool written =
            (closedAtStart & (1u << 1)) == 0 && std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    // Qt would abort without a display, with advice that does not help; nothing is read or written.
    if (const auto missing = missingDisplay(arguments, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                            std::getenv("QT_QPA_PLATFORM"))) {
        std::fputs(missing->c_str(), stderr);
        return 1;
    }
    return std::nullopt;
}

int startProgram(int argc, char* argv[], PosixPlatform& system, StartObserver* observer)
{
    // The desktop's token for this start, read before Qt takes it: a copy already open for these
    // settings comes to the front with it.
    const QByteArray activationToken = qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN")
                                           ? qgetenv("DESKTOP_STARTUP_ID")
                                           : qgetenv("XDG_ACTIVATION_TOKEN");
    // From here on a SIGTERM, SIGHUP or SIGINT waits for the window to close as Exit does, so
    // nothing written to our output may wait for it.
    holdEndSignals();
    routeQtMessages();
    // The folder is held before anything in it is read (another copy could be writing there), and
    // a start that hands over to the copy open there ends before Qt starts.
    SingleInstance guard(system.ProgramDirectory(), userInstanceFolder());
    const SingleInstance::Claim claimed = guard.claim(std::chrono::seconds(4), activationToken);
    for (const std::string& notice : guard.notices())
        writeOwnLine(STDERR_FILENO, notice);
    // Handed over: whether its window came up or not (then a notice said so), this start starts nothing.
    if (claimed == SingleInstance::Claim::Activated || claimed == SingleInstance::Claim::NotRaised)
        return 0;
    // Qt's font database asks for fontconfig's configuration, which takes milliseconds to load:
    // loaded meanwhile, it is ready when the window's first text needs it (under X it pays).
    std::future<void> fonts = std::async(std::launch::async, [] { FcInit(); });
    // The settings are read meanwhile too: at the largest project that pays (docs/performance.md).
    std::future<StartupRead> readAhead;
    if (claimed != SingleInstance::Claim::NoAnswer)
        readAhead = readStartupAhead(system);

    QApplication::setApplicationName(QStringLiteral("kestrune-wadbrook"));
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("kestrune-wadbrook"));
    QtServices dialogs;
    // Before any widget asks for a font, so that the configuration is never loaded twice at once.
    fonts.wait();
    if (claimed == SingleInstance::Claim::NoAnswer) {
        QApplication::setWindowIcon(programIcon());
        // Ended from outside (timeout, Ctrl+C), the message closes as after its OK.
        SessionEnd endSignals(dialogs);
        dialogs.MsgBox(alreadyOpenMessage(system.ProgramDirectory()), vbExclamation, kAppTitle);
        return 1;
    }
    Form1 form(dialogs, system);
    MainWindow window(form, dialogs);
    guard.bringToFrontOnRequest(&window);
    SessionEnd sessionEnd(window);
    PortWatch portWatch(system, window);
    window.run([&form, &guard, &readAhead] {
        form.Form_Load(std::move(readAhead));
        // What a killed save left behind is removed only where no other copy can be saving.
        if (guard.holdsFolder())
            form.removeLeftoverTemporaryFiles();
    });
    if (observer != nullptr)
        observer->windowReady(window, form, guard);
    window.show();
    const int status = QApplication::exec();
    // A quit from outside (the session manager) that left the window open still closes it as Exit does.
    window.finishSession();
    return status;
}

} // namespace kw
