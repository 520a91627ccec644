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
//   bigfile_view editbox        the Edit prompt on one line of 80 characters,
//                               1 MB and 10 MB: open (up to the text box's
//                               first paint), End and one key typed, accept
//                               (up to the command's end); median seconds
#include "editor/FormMain.h"
#include "editor/FormMainTestAccess.h"
#include "inputbox/FormInputBoxEx.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace rowsmith;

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
    const int extra = form->height() - FormMainTestAccess::Surface(*form)->ListHeight();
    form->resize(1000, extra + (Rows - 1) * FormMainTestAccess::Surface(*form)->RowHeight() +
                           FormMainTestAccess::Surface(*form)->RowHeight() / 2);
    QApplication::processEvents();
    FormMainTestAccess::Lines(*form).InitSplit(std::u16string_view(Text), u"\n");
    FormMainTestAccess::SelectedIndex(*form) = FormMainTestAccess::Lines(*form).GetSize() / 2;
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

// Watches the text box of the prompt for its first paint.
class FirstPaint : public QObject {
public:
    Clock::time_point At{};

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && At == Clock::time_point{})
            At = Clock::now();
        return QObject::eventFilter(Watched, Event);
    }
};

struct PromptTimes {
    double Open = 0, Key = 0, Accept = 0;
};

// Runs Edit on the form's selected line: the prompt opens, one character is
// typed at the end, OK is clicked. Checks the line that comes back.
PromptTimes timeEditPrompt(FormMain& Form) {
    PromptTimes t;
    const size_t before = FormMainTestAccess::Lines(Form).View(0).size();
    FirstPaint paint;
    Clock::time_point opened{}, clicked{};
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* box = qobject_cast<FormInputBoxEx*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (opened == Clock::time_point{}) {
            box->txtInput->installEventFilter(&paint);
            opened = Clock::now();
        }
        if (paint.At == Clock::time_point{})
            return;
        poll->stop();
        const auto k0 = Clock::now();
        // The default text opens selected: End, then the key.
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(box->txtInput, &end);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(box->txtInput, &press);
        box->txtInput->repaint();
        t.Key = std::chrono::duration<double>(Clock::now() - k0).count();
        clicked = Clock::now();
        box->cmdOK->click();
    });
    poll->start();
    const auto start = Clock::now();
    Form.mnuEditEdit->trigger();
    const auto done = Clock::now();
    delete poll;
    t.Open = std::chrono::duration<double>(paint.At - start).count();
    t.Accept = std::chrono::duration<double>(done - clicked).count();
    if (FormMainTestAccess::Lines(Form).View(0).size() != before + 1 ||
        FormMainTestAccess::Lines(Form).View(0).back() != u'x') {
        std::fprintf(stderr, "the edited line came back wrong: %zu units, was %zu\n",
                     FormMainTestAccess::Lines(Form).View(0).size(), before);
        std::exit(1);
    }
    return t;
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
        std::printf("lines %d\n", FormMainTestAccess::Lines(form).GetSize());
        return 0;
    }
    QApplication app(argc, argv);
    if (cmd == "editbox") {
        FormMain form;
        form.StartUp(QString());
        form.resize(800, 600);
        form.show();
        QApplication::processEvents();
        const std::u16string words = u"2024-05-17 12:00:00 [INFO] 日本語のテキスト worker-1: ";
        const struct {
            const char* name;
            size_t units;
        } cases[] = {{"line80", 80}, {"line1MB", size_t(1) << 20}, {"line10MB", size_t(10) << 20}};
        for (const auto& c : cases) {
            std::u16string line;
            while (line.size() < c.units)
                line += words;
            line.resize(c.units);
            std::vector<double> open, key, accept;
            for (int round = 0; round < 5; ++round) {
                FormMainTestAccess::Lines(form).InitSize(0);
                FormMainTestAccess::Lines(form).Push(line);
                FormMainTestAccess::SelectedIndex(form) = 0;
                form.DrawLines();
                QApplication::processEvents();
                const PromptTimes t = timeEditPrompt(form);
                open.push_back(t.Open);
                key.push_back(t.Key);
                accept.push_back(t.Accept);
            }
            std::printf("open_%s %.4f\nkey_%s %.4f\naccept_%s %.4f\n", c.name, median(open), c.name,
                        median(key), c.name, median(accept));
        }
        return 0;
    }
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
                            FormMainTestAccess::Surface(*forms[k])->VisibleRows() + 1);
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
