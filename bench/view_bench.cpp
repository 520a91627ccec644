// DrawLines on a window showing ten rows: its cost should depend neither on
// the number of lines nor on their length. Runs on the offscreen platform.
#include "editor/FormMain.h"
#include "editor/FormMainTestAccess.h"
#include "view/RowModel.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace rowsmith;

namespace {

// A shown window whose list area holds ten rows (n = 9).
std::unique_ptr<FormMain> makeForm() {
    // extra is the window height outside the list area. The window is resized so the list gets
    // nine and a half row heights: with 20-pixel rows, 190 pixels plus extra. processEvents lets
    // the resize take effect before drawing.
    auto form = std::make_unique<FormMain>();
    form->StartUp(QString());
    form->show();
    const int extra = form->height() - FormMainTestAccess::Surface(*form)->ListHeight();
    form->resize(form->width(), extra + 9 * FormMainTestAccess::Surface(*form)->RowHeight() +
                                    FormMainTestAccess::Surface(*form)->RowHeight() / 2);
    QApplication::processEvents();
    return form;
}

// Selects the middle line and draws once before the timed loop, so first-draw work is left out.
// Arguments 10 and ten million show whether the line count changes the cost.
void BM_DrawLines_ManyLines(benchmark::State& state) {
    auto form = makeForm();
    const auto count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
        FormMainTestAccess::Lines(*form).Push(u"sample line of text");
    FormMainTestAccess::SelectedIndex(*form) = count / 2;
    form->Focus();
    form->DrawLines();
    for (auto _ : state)
        form->DrawLines();
    state.counters["rows"] = FormMainTestAccess::Surface(*form)->VisibleRows() + 1;
}
BENCHMARK(BM_DrawLines_ManyLines)->Arg(10)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// A single line of range(0) characters is drawn with the horizontal bar at range(1). 32767 is the
// top of the range createScrollBars gives the bar.
void BM_DrawLines_LineLength(benchmark::State& state) {
    auto form = makeForm();
    const auto length = static_cast<std::size_t>(state.range(0));
    FormMainTestAccess::Lines(*form).Push(std::u16string(length, u'x'));
    FormMainTestAccess::SelectedIndex(*form) = 0;
    form->hscData->setValue(static_cast<int>(state.range(1)));
    form->DrawLines();
    for (auto _ : state)
        form->DrawLines();
}
BENCHMARK(BM_DrawLines_LineLength)
    ->Args({10, 0})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 32767})
    ->Unit(benchmark::kMicrosecond);

// Times the row model alone, without a window. With more than ten lines, the first shown row is
// the middle line; otherwise it is row 0.
void BM_RowModel(benchmark::State& state) {
    clsStringArray lines;
    const auto count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
        lines.Push(u"sample line of text");
    const int32_t first = count > 10 ? count / 2 : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rowmodel::VisibleRows(lines, first, 10, first + 3, 0, 200));
}
BENCHMARK(BM_RowModel)->Arg(10)->Arg(10'000'000);

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment. It must come before
    // QApplication, which picks its platform when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so the benchmark
    // library reads only what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
