// The list commands in the real window offscreen: each one timed until the view is refreshed and
// painted, at 4,096 and at 32,767 entries, with every entry or every other selected.
#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <benchmark/benchmark.h>

#include "gui/file_list_view.h"
#include "bench_window.h"
#include "list_patterns.h"

namespace kw::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Times one action per iteration until the window has handled every event it caused; the list is
// refilled and shown, untimed, before each.
void timeAction(benchmark::State& state, int entries, const std::function<void(Window&)>& prepare,
                const std::function<void(Window&)>& action)
{
    Window& w = sharedWindow();
    const int pattern = static_cast<int>(state.range(1));
    for (auto _ : state) {
        w.services.script.dialogs.clear();
        w.services.script.messages.clear();
        fillList(w.form.wadlist[0], entries, pattern);
        w.form.wadlist_Click(0);
        w.window.refresh();
        if (prepare)
            prepare(w);
        QApplication::processEvents();
        const auto start = Clock::now();
        action(w);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_GuiAdd(benchmark::State& state)
{
    timeAction(
        state, entriesOf(state) - 1, [](Window& w) { w.services.script.fileAnswers = {"/home/player/maps/new.wad"}; },
        [](Window& w) { w.press("Command5_0"); });
}

// A thousand files chosen in one Add dialog, until the window shows them: the dialog answers at
// once, so all that is timed comes after it closes.
void BM_GuiAddThousand(benchmark::State& state)
{
    const std::vector<std::string> thousand = thousandNewPaths();
    timeAction(
        state, entriesOf(state),
        [&thousand](Window& w) { w.services.script.fileAnswers = {test::FileAnswer(thousand)}; },
        [](Window& w) { w.press("Command5_0"); });
}

void BM_GuiRemove(benchmark::State& state)
{
    timeAction(state, entriesOf(state), nullptr, [](Window& w) { w.press("Command4_0"); });
}

void BM_GuiDeleteKey(benchmark::State& state)
{
    timeAction(state, entriesOf(state), nullptr, [](Window& w) { QTest::keyClick(w.window.list(0), Qt::Key_Delete); });
}

void BM_GuiMoveUp(benchmark::State& state)
{
    timeAction(state, entriesOf(state), nullptr, [](Window& w) { w.press("Command2_0"); });
}

void BM_GuiMoveDown(benchmark::State& state)
{
    timeAction(state, entriesOf(state), nullptr, [](Window& w) { w.press("Command3_0"); });
}

void BM_GuiClear(benchmark::State& state)
{
    timeAction(
        state, entriesOf(state), [](Window& w) { w.services.script.messageAnswers = {vbYes}; },
        [](Window& w) { w.press("Command6_0"); });
}

// The user's side: a Ctrl+click on the second entry sets every flag from the view and rebuilds the tooltip.
void BM_GuiCtrlClick(benchmark::State& state)
{
    timeAction(state, entriesOf(state), nullptr, [](Window& w) {
        FileListView* view = w.window.list(0);
        const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    });
}

void BM_GuiDrop(benchmark::State& state)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : dropPaths(entriesOf(state)))
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime.setUrls(urls);
    timeAction(state, entriesOf(state) / 2, nullptr, [&mime, &state, entries = entriesOf(state)](Window& w) {
        QWidget* target = w.window.list(0)->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        if (w.form.wadlist[0].ListCount() != entries)
            state.SkipWithError("the drop was not taken");
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    listSizes(b, 31);
}

BENCHMARK(BM_GuiAdd)->Apply(sizes);
BENCHMARK(BM_GuiAddThousand)->Apply([](benchmark::internal::Benchmark* b) { thousandSizes(b, 31); });
BENCHMARK(BM_GuiRemove)->Apply(sizes);
BENCHMARK(BM_GuiDeleteKey)->Apply(sizes);
BENCHMARK(BM_GuiMoveUp)->Apply(sizes);
BENCHMARK(BM_GuiMoveDown)->Apply(sizes);
BENCHMARK(BM_GuiClear)->Apply(sizes);
BENCHMARK(BM_GuiCtrlClick)->Apply(sizes);
BENCHMARK(BM_GuiDrop)->Apply(sizes);

} // namespace
} // namespace kw::bench

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    kw::bench::shared.reset();
    return 0;
}
