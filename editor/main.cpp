#include "editor/CommandLine.h"
#include "editor/FormMain.h"
#include "files/LineFile.h"
#include "files/PathText.h"
#include "files/SafeSave.h"
#include "lines/Progress.h"

#include "platform/AppInfo.h"
#include "platform/EndSignals.h"
#include "platform/Locale.h"
#include "platform/MsgBox.h"
#include "platform/TextCollation.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace rowsmith;

int main(int argc, char** argv) {
    // The locale's character set is the one files are read and written in;
    // take it before the toolkit has a say.
    platform::InitLocale();
    linefile::SetLocaleCodec(linefile::Codec(platform::LocaleCharset()));

    // The start-up text is the arguments as given, joined by single blanks,
    // before Qt takes out the options it knows (editor/CommandLine.h). A path
    // is bytes: those that are no UTF-8 are kept as they are (files/PathText.h).
    const commandline::Parsed command = commandline::Parse(argc, argv);
    if (command.Action != commandline::StartAction::Open) {
        const std::string text = command.Action == commandline::StartAction::Help
                                     ? commandline::HelpText()
                                     : commandline::VersionText(platform::AppMajor, platform::AppMinor);
        return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    }
    const QString startup = QString::fromStdU16String(linefile::PathToText(command.Path));

    int toolkitArgc = command.ToolkitArgumentCount;
    QApplication app(toolkitArgc, argv);
    QApplication::setApplicationName(platform::AppTitle);
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(platform::AppMajor).arg(platform::AppMinor));
    QApplication::setDesktopFileName(QLatin1String(platform::AppId));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rowsmith/rowsmith.png")));

    // The interface is Japanese whatever the locale, so Qt's own dialogs are too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    platform::InstallTextCompare();

    // For the end-to-end tests: every step of long work waits this many
    // milliseconds more (at most a second), so that the progress window can
    // be seen and used on a machine of any speed.
    if (const char* delay = std::getenv("ROWSMITH_STEP_DELAY_MS")) {
        const auto wait = std::chrono::milliseconds(std::clamp(std::atoi(delay), 0, 1000));
        if (wait.count() > 0)
            Progress::SetDefaultStepHook([wait](Progress&) { std::this_thread::sleep_for(wait); });
    }

    // A save under way ends before the process does, also when the toolkit
    // ends it at once (exit on a lost display); a signal ends it as Exit does.
    std::atexit([] { linefile::WaitForSaves(); });
    FormMain form;
    platform::WatchEndSignals([&form] {
        form.close();
        QCoreApplication::exit(0);
    });
    form.StartUp(startup);
    if (platform::EndSignal() != 0) // during the start-up file's reading
        platform::EndAsSignalled();
    form.show();
    const int result = app.exec();
    if (platform::EndSignal() != 0)
        platform::EndAsSignalled();
    return result;
}
