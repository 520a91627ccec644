#include "editor/FormMain.h"
#include "files/LineFile.h"
#include "files/PathText.h"

#include "platform/Locale.h"
#include "platform/MsgBox.h"
#include "platform/TextCollation.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>

int main(int argc, char** argv) {
    // The locale's character set is the one files are read and written in;
    // take it before the toolkit has a say.
    platform::InitLocale();
    linefile::SetLocaleCodec(linefile::Codec(platform::LocaleCharset()));

    // The start-up text is the arguments as given, joined by single blanks,
    // before Qt takes out the options it knows. A path is bytes: those that
    // are no UTF-8 are kept as they are (files/PathText.h).
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            arguments += ' ';
        arguments += argv[i];
    }
    const QString startup = QString::fromStdU16String(linefile::PathToText(arguments));

    QApplication app(argc, argv);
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

    FormMain form;
    form.StartUp(startup);
    form.show();
    return app.exec();
}
