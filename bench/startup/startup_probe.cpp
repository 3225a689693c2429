// Starts either the program's window or a bare Qt window built the same way, prints the
// CLOCK_MONOTONIC time of the first paint of the window, then ends. The program's window also
// prints how many PWADs and patches it holds by then, so a benchmark can tell that a project loaded.
//
//   kw_startup_probe program DIR       the program with its settings in DIR
//   kw_startup_probe bare              the bare window
//   kw_startup_probe project DIR N     writes, through the program itself, the settings of one
//                                      project of N PWADs and N patches into the empty folder DIR
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include "app/start_program.h"
#include "gui/main_window.h"
#include "gui/qt_services.h"
#include "gui/single_instance.h"
#include "platform/posix_platform.h"
#include "platform/standard_descriptors.h"
#include "window/form1.h"

namespace {

// The CLOCK_MONOTONIC time of the window's first paint, with what the program's window then holds;
// the process then ends at once.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const kw::Form1* form = nullptr, const kw::SingleInstance* guard = nullptr)
        : form_(form), guard_(guard)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
            // Once the paint is done the process ends at once: the closing procedure that a quit
            // would run (it saves the project) is no part of start-up, neither in time nor in memory.
            QTimer::singleShot(0, qApp, [this, ns] {
                if (form_ != nullptr)
                    std::printf("%lld %d %d\n", ns, form_->wadlist[0].ListCount(), form_->wadlist[1].ListCount());
                else
                    std::printf("%lld\n", ns);
                std::fflush(stdout);
                // The socket goes as at a normal end; the kernel lets the folder's lock go with the process.
                if (guard_ != nullptr && !guard_->socketPath().empty())
                    ::unlink(guard_->socketPath().c_str());
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const kw::Form1* form_;
    const kw::SingleInstance* guard_;
    bool seen_ = false;
};

// Watches the program's start: the first paint of its window.
class PaintObserver : public kw::StartObserver {
public:
    void windowReady(kw::MainWindow& window, const kw::Form1& form, kw::SingleInstance& guard) override
    {
        firstPaint_ = std::make_unique<FirstPaint>(&form, &guard);
        window.installEventFilter(firstPaint_.get());
    }

private:
    std::unique_ptr<FirstPaint> firstPaint_;
};

// The program's system, with its settings in a folder of the benchmark's choosing.
class ProbeSystem : public kw::PosixPlatform {
public:
    explicit ProbeSystem(std::string directory) : directory_(std::move(directory)) {}
    std::string ProgramDirectory() override { return directory_; }

private:
    std::string directory_;
};

// A stored path of 40 to 70 bytes, quotes included, different for every entry and list.
std::string entryText(bool patch, int i)
{
    std::string text = patch ? "\"/home/player/patches/patch " : "\"/home/player/maps/megawad ";
    text += std::to_string(i);
    const char* ending = patch ? ".deh\"" : ".wad\"";
    const size_t length = 40 + static_cast<size_t>(i * 7 % 31);
    static const char filler[] = "-of-the-collection-volume-two-revised";
    for (size_t k = 0; text.size() + std::strlen(ending) < length; ++k)
        text += filler[k % (sizeof filler - 1)];
    return text + ending;
}

// The built-in project filled with N PWADs and N patches, saved as the program saves at Exit.
int writeProject(const std::string& directory, int entries)
{
    ProbeSystem system(directory);
    kw::QtServices dialogs;
    kw::Form1 form(dialogs, system);
    form.Form_Load();
    // Chosen, as a user chooses it on a first start, so that the next start loads it.
    form.Combo1.selectWithoutClick(0);
    form.Text1.Text = "-skill 4 -warp 01";
    form.exePath.Text = kw::storedPath("/usr/games/chocolate-doom");
    form.IWAD.Text = kw::storedPath("/usr/share/games/doom/freedoom2.wad");
    for (int i = 0; i < entries; ++i) {
        form.wadlist[0].AddItem(entryText(false, i));
        form.wadlist[1].AddItem(entryText(true, i));
    }
    form.SaveSettings(kw::ProjectSave::Always);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // The program's own start, as main starts it, with its settings in the folder given.
    if (mode == "program" && argc > 2) {
        kw::openClosedStandardDescriptors();
        ProbeSystem system(argv[2]);
        PaintObserver observer;
        return kw::startProgram(argc, argv, system, &observer);
    }
    QApplication app(argc, argv);
    if (mode == "project" && argc > 3)
        return writeProject(argv[2], std::atoi(argv[3]));
    FirstPaint firstPaint;
    QMainWindow window;
    window.menuBar()->addAction(QStringLiteral("&Play"));
    auto* label = new QLabel(QStringLiteral("Kestrune Wadbrook"), &window);
    window.setCentralWidget(label);
    window.setFixedSize(483, 400);
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
