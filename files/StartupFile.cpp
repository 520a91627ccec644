/*
 * Joins the command-line arguments into one path, then checks with stat, which follows symbolic
 * links, that the path names an existing regular file.
 */
#include "files/StartupFile.h"

#include <QFile>
#include <sys/stat.h>

namespace StartupFile {

QString PathFromArguments(int argc, const char* const* argv) {
    QString text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += QChar(' ');
        text += QFile::decodeName(argv[i]);
    }
    // Quotes are removed after joining, so the arguments "my and file" give my file.
    text.remove(QChar('"'));
    return text;
}

bool IsExistingFile(const QString& Path) {
    if (Path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace StartupFile
