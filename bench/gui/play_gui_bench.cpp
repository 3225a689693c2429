// Play's accessible description as a screen reader asks for it, and beside it Play's tooltip as
// the pointer comes to rest on Play: with N PWADs and N patches, for a port of the table (its
// command line holds every file) and for any other (the response file's lines after the line).
#include <chrono>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QMenuBar>
#include <QToolTip>

#include <benchmark/benchmark.h>

#include "bench_window.h"
#include "list_patterns.h"

namespace kw::bench {
namespace {

using Clock = std::chrono::steady_clock;

enum Port : int { kPortOfTheTable = 0, kOtherPort = 1 };

// The shared window with the project of that size, for that port.
Window& projectWindow(const benchmark::State& state)
{
    Window& w = sharedWindow();
    fillList(w.form.wadlist[0], entriesOf(state), kEveryOtherSelected);
    fillList(w.form.wadlist[1], entriesOf(state), kEveryOtherSelected);
    w.form.exePath.Text = storedPath(state.range(1) == kPortOfTheTable ? "/usr/games/woof" : "/bin/true");
    w.form.IWAD.Text = storedPath("/usr/share/games/doom/freedoom2.wad");
    w.form.Text1.Text = "-nosound";
    w.window.refresh();
    QApplication::processEvents();
    return w;
}

// Made as it is asked for: nothing of it is made as the window refreshes.
void BM_GuiPlayDescription(benchmark::State& state)
{
    Window& w = projectWindow(state);
    QAccessibleInterface* play = QAccessible::queryAccessibleInterface(w.window.menuBar())->child(0);
    for (auto _ : state) {
        const auto start = Clock::now();
        const QString description = play->text(QAccessible::Description);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (description.size() > 1004 || !description.endsWith(QStringLiteral(" ...")))
            state.SkipWithError("the description is not the cut line");
    }
}

// The tooltip made, laid out and shown, as the pointer has always made it.
void BM_GuiPlayToolTip(benchmark::State& state)
{
    Window& w = projectWindow(state);
    QMenuBar* bar = w.window.menuBar();
    const QPoint at = bar->actionGeometry(bar->actions().front()).center();
    for (auto _ : state) {
        QToolTip::hideText();
        QApplication::processEvents();
        const auto start = Clock::now();
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &help);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    QToolTip::hideText();
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const int port : {kPortOfTheTable, kOtherPort}) {
        for (const int entries : {4096, 32767})
            b->Args({entries, port});
    }
    b->ArgNames({"entries", "other_port"})->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_GuiPlayDescription)->Apply(sizes);
BENCHMARK(BM_GuiPlayToolTip)->Apply(sizes);

} // namespace
} // namespace kw::bench
