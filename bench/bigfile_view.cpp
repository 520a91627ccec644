// Helper for bench/run.sh, on the offscreen platform.
//
//   bigfile_view repaint        DrawLines (and the paint it causes) on ten rows
//                               and on a full window of 60 rows: 10 lines, 10 M
//                               lines, 1 M identical lines, one 10 MB line;
//                               median microseconds
//   bigfile_view clusters       DrawLines on ten rows of lines whose characters
//                               take far less room than their units (stacked
//                               combining marks, zero-width spaces, emoji
//                               joined into families), each as ten 4 KB lines
//                               and as ten 1 MB lines; median microseconds
//   bigfile_view startup FILE   start-up with FILE up to the first painted
//                               window, then quit (timed from outside)
#include "editor/FormMain.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> T) {
    std::sort(T.begin(), T.end());
    return T[T.size() / 2];
}

// A shown window whose list area holds Rows rows, holding Text cut at LFs.
std::unique_ptr<FormMain> makeForm(int Rows, const std::u16string& Text) {
    auto form = std::make_unique<FormMain>();
    form->StartUp(QString());
    form->resize(1000, 600);
    form->show();
    QApplication::processEvents();
    const int extra = form->height() - form->ListHeight();
    form->resize(1000, extra + (Rows - 1) * form->RowHeight() + form->RowHeight() / 2);
    QApplication::processEvents();
    form->Lines.InitSplit(std::u16string_view(Text), u"\n");
    form->SelectedIndex = form->Lines.GetSize() / 2;
    form->Focus();
    form->DrawLines();
    QApplication::processEvents();
    return form;
}

// Count lines of one text each.
std::u16string repeated(std::u16string_view Line, size_t Count) {
    std::u16string s;
    s.reserve((Line.size() + 1) * Count);
    for (size_t i = 0; i < Count; ++i) {
        if (i)
            s += u'\n';
        s += Line;
    }
    return s;
}

// Count different lines that look alike: the same words, a counter of fixed width.
std::u16string numbered(size_t Count) {
    std::u16string s;
    s.reserve(64 * Count);
    char number[24];
    for (size_t i = 0; i < Count; ++i) {
        if (i)
            s += u'\n';
        std::snprintf(number, sizeof number, "%08zu", i);
        s += u"2024-05-17 12:00:00.000 [INFO] worker-1: line ";
        s.append(number, number + 8);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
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
        // Every case shows rows that look the same, so only the size of the
        // document differs. Ten rows (the cost that must not depend on the
        // document), then a full window.
        const std::u16string one = numbered(1);
        std::u16string longLine;
        while (longLine.size() < 10'000'000)
            longLine += one;
        const std::u16string cases[] = {numbered(10), numbered(10'000'000), repeated(one, 1'000'000),
                                        longLine};
        const char* names[] = {"lines10", "lines10M", "identical1M", "line10MB"};
        for (const int rows : {10, 60}) {
            std::vector<std::unique_ptr<FormMain>> forms;
            for (const std::u16string& text : cases)
                forms.push_back(makeForm(rows, text));
            // Round robin, so that the load of the machine falls on every case alike.
            std::vector<std::vector<double>> times(forms.size());
            for (int round = 0; round < 300; ++round) {
                for (size_t k = 0; k < forms.size(); ++k) {
                    const auto t0 = Clock::now();
                    forms[k]->DrawLines();
                    times[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                }
            }
            for (size_t k = 0; k < forms.size(); ++k)
                std::printf("%s_%d %.1f\nrows_%s_%d %d\n", names[k], rows, median(times[k]), names[k], rows,
                            forms[k]->VisibleRows() + 1);
        }
        return 0;
    }
    if (cmd == "clusters") {
        // The same ten rows from short and from long lines: what a row costs
        // must not grow with the length of its line.
        const std::u16string patterns[] = {
            u"e\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B\u030C\u0323\u0324\u0325\u0326\u0327",
            u"\u200B", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"};
        const char* names[] = {"marks", "zerowidth", "families"};
        std::vector<std::unique_ptr<FormMain>> forms;
        std::vector<std::string> labels;
        for (size_t p = 0; p < std::size(patterns); ++p) {
            for (const size_t units : {size_t(4096), size_t(1) << 20}) {
                std::u16string line;
                while (line.size() < units)
                    line += patterns[p];
                forms.push_back(makeForm(10, repeated(line, 10)));
                labels.push_back(std::string(names[p]) + (units < 10000 ? "_4K" : "_1M"));
            }
        }
        std::vector<std::vector<double>> times(forms.size());
        for (int round = 0; round < 40; ++round) {
            for (size_t k = 0; k < forms.size(); ++k) {
                const auto t0 = Clock::now();
                forms[k]->DrawLines();
                times[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        }
        for (size_t k = 0; k < forms.size(); ++k)
            std::printf("%s %.1f\n", labels[k].c_str(), median(times[k]));
        return 0;
    }
    return 2;
}
