#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>

#include "gui/font_config_load.h"
#include "gui/main_window.h"
#include "gui/port_watch.h"
#include "gui/qt_services.h"
#include "gui/session_end.h"
#include "gui/single_instance.h"
#include "platform/end_signals.h"
#include "platform/instance_socket.h"
#include "platform/posix_platform.h"
#include "platform/standard_descriptors.h"
#include "storage/read_ahead.h"
#include "window/form1.h"
#include "window/program_options.h"

int main(int argc, char* argv[])
{
    // Before anything opens a descriptor, so that none lands on a standard one that was closed.
    const unsigned closedAtStart = kw::openClosedStandardDescriptors();
    // Answered before Qt looks for a display and before any settings file is read.
    if (const auto answer = kw::commandLineAnswer({argv + 1, argv + argc})) {
        // Into the /dev/null that stands for a closed standard output (descriptor 1), nothing is written.
        const bool written =
            (closedAtStart & (1u << 1)) == 0 && std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    // Qt would abort without a display, with advice that does not help; nothing is read or written.
    if (const auto missing = kw::missingDisplay({argv + 1, argv + argc}, std::getenv("DISPLAY"),
                                                std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fputs(missing->c_str(), stderr);
        return 1;
    }
    // The desktop's token for this start, read before Qt takes it: a copy already open for these
    // settings comes to the front with it.
    const QByteArray activationToken =
        qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN") ? qgetenv("DESKTOP_STARTUP_ID") : qgetenv("XDG_ACTIVATION_TOKEN");
    // From here on a SIGTERM, SIGHUP or SIGINT waits for the window to close as Exit does.
    kw::holdEndSignals();
    kw::FontConfigLoad fonts;

    // The folder is taken before any settings file is read: a second copy would write over what
    // the first one saves. Its lock is made while Qt starts, and once it is held the settings are
    // read on the same thread, for Form_Load to take.
    QApplication::setApplicationName(QStringLiteral("kestrune-wadbrook"));
    kw::PosixPlatform system;
    kw::SingleInstance guard(QString::fromLocal8Bit(system.ProgramDirectory()), QString::fromLocal8Bit(kw::userInstanceFolder()));
    const auto readAhead = std::make_shared<kw::StartupReadAhead>();
    guard.startLocking([readAhead, directory = system.ProgramDirectory(), executable = system.ExecutablePath()] {
        readAhead->read(directory, executable);
    });

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("kestrune-wadbrook"));

    kw::QtServices dialogs;
    fonts.wait();
    // Building the window reads no settings: the lock is waited for only once it stands.
    kw::Form1 form(dialogs, system);
    kw::MainWindow window(form, dialogs);
    const kw::SingleInstance::Claim claimed = guard.claim(std::chrono::seconds(4), activationToken);
    for (const std::string& notice : guard.notices())
        std::fprintf(stderr, "%s\n", notice.c_str());
    switch (claimed) {
    case kw::SingleInstance::Claim::Activated:
        return 0;
    case kw::SingleInstance::Claim::NoAnswer: {
        QApplication::setWindowIcon(kw::programIcon());
        // Ended from outside (timeout, Ctrl+C), the message closes as after its OK.
        kw::SessionEnd endSignals(dialogs);
        dialogs.MsgBox(kw::alreadyOpenMessage(system.ProgramDirectory()), kw::vbExclamation, kw::kAppTitle);
        return 1;
    }
    case kw::SingleInstance::Claim::Held:
    case kw::SingleInstance::Claim::Unguarded:
        break;
    }
    guard.bringToFrontOnRequest(&window);
    kw::SessionEnd sessionEnd(window);
    kw::PortWatch portWatch(system, window);
    // Whatever the read found is taken only once claim() has waited for the thread.
    form.readAhead = readAhead;
    window.run([&form, &guard] {
        form.Form_Load();
        // What a killed save left behind is removed only where no other copy can be saving.
        if (guard.holdsFolder())
            form.removeLeftoverTemporaryFiles();
    });
    window.show();
    const int status = QApplication::exec();
    // A quit from outside (the session manager) that left the window open still closes it as Exit does.
    window.finishSession();
    return status;
}
