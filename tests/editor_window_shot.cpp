// Shows the main window with a sample document of 100 lines, one of them
// selected, for a screenshot: rowsmith_window_shot [SECONDS]
#include "editor/FormMain.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rowsmith/rowsmith.png")));
    // The first argument is how long the window stays up; toInt reads a non-number as 0, so the
    // window then closes as soon as the event loop starts.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;

    FormMain form;
    form.StartUp(QString());
    const char16_t* words[] = {u"りんご", u"みかん", u"ぶどう", u"もも", u"なし", u"かき", u"いちご"};
    for (int i = 0; i < 100; ++i) {
        std::u16string line = u"サンプル行 ";
        line += words[i % 7];
        line += u" / sample line ";
        for (char c : std::to_string(i * 37 % 101))
            line += static_cast<char16_t>(c);
        form.Lines.Push(line);
    }
    form.SelectedIndex = 24;
    form.resize(form.width() + 120, form.height() + 60);
    form.show();
    form.Focus();
    form.DrawLines();
    // Ends exec after that many seconds, so no one has to close the window.
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
