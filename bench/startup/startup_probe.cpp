// Starts either the program's window or a bare Qt window built the same way, and prints the
// CLOCK_MONOTONIC time of the first paint of the window, then quits.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include "gui/main_window.h"
#include "gui/qt_services.h"
#include "platform/posix_platform.h"
#include "window/form1.h"

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

// The program's system, with its settings in a folder of the benchmark's choosing.
class ProbeSystem : public kw::PosixPlatform {
public:
    explicit ProbeSystem(std::string directory) : directory_(std::move(directory)) {}
    std::string ProgramDirectory() override { return directory_; }

private:
    std::string directory_;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool program = argc > 2 && std::strcmp(argv[1], "program") == 0;
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    if (program) {
        ProbeSystem system(argv[2]);
        kw::QtServices dialogs;
        kw::Form1 form(dialogs, system);
        kw::MainWindow window(form, dialogs);
        window.installEventFilter(&firstPaint);
        window.run([&form] { form.Form_Load(); });
        window.show();
        return QApplication::exec();
    }
    QMainWindow window;
    window.menuBar()->addAction(QStringLiteral("&Play"));
    auto* label = new QLabel(QStringLiteral("Kestrune Wadbrook"), &window);
    window.setCentralWidget(label);
    window.setFixedSize(483, 400);
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
