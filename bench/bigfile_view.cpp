// Helper for bench/run.sh, on the offscreen platform.
//
//   bigfile_view repaint        DrawLines (and the paint it causes) on a full
//                               window of rows: 10 lines, 10 M lines, 1 M
//                               identical lines, one 10 MB line; median times
//   bigfile_view startup FILE   start-up with FILE up to the first painted
//                               window, then quit (timed from outside)
#include "editor/FormMain.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianMicros(FormMain& Form, int Runs)
{
    std::vector<double> t;
    for (int i = 0; i < Runs; ++i) {
        const auto t0 = Clock::now();
        Form.DrawLines();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void repaintCase(const char* Name, std::u16string Text)
{
    FormMain form;
    form.StartUp(QString());
    form.resize(1000, 1000);
    form.show();
    QApplication::processEvents();
    form.Lines.InitSplit(std::move(Text), u'\n');
    form.SelectedIndex = form.Lines.GetSize() / 2;
    form.Focus();
    form.DrawLines();
    QApplication::processEvents();
    std::printf("%s %.1f\nrows_%s %d\n", Name, medianMicros(form, 300), Name, form.VisibleRows() + 1);
}

std::u16string repeated(std::u16string_view Line, size_t Count)
{
    std::u16string s;
    s.reserve((Line.size() + 1) * Count);
    for (size_t i = 0; i < Count; ++i) {
        if (i)
            s += u'\n';
        s += Line;
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2)
        return 2;
    const std::string cmd = argv[1];
    if (cmd == "startup" && argc > 2) {
        QApplication app(argc, argv);
        FormMain form;
        form.StartUp(QString::fromLocal8Bit(argv[2]));
        form.show();
        QApplication::processEvents();
        form.repaint();
        std::printf("lines %d\n", form.Lines.GetSize());
        return 0;
    }
    QApplication app(argc, argv);
    if (cmd == "repaint") {
        repaintCase("lines10", repeated(u"sample line of text 0123456789", 10));
        // Distinct lines: a counter in each.
        std::u16string many;
        many.reserve(size_t(10'000'000) * 24);
        for (int i = 0; i < 10'000'000; ++i) {
            if (i)
                many += u'\n';
            const std::string n = std::to_string(i);
            many += u"sample line ";
            many.append(n.begin(), n.end());
        }
        repaintCase("lines10M", std::move(many));
        repaintCase("identical1M", repeated(u"2024-05-17 12:00:00.000 [INFO] worker-1: the same line", 1'000'000));
        repaintCase("line10MB", std::u16string(10'000'000, u'x'));
        return 0;
    }
    return 2;
}
