/*
 * Fills a settings record and runs Qt's non-native file dialog from it, turning the record's
 * NUL-separated filter text into Qt name filters. GetOpenFileName and GetSaveFileName both go
 * through runDialog, which differs only in accept mode, file mode and overwrite confirmation. On
 * acceptance the first selected file's absolute path is returned and its folder becomes the
 * current directory.
 */
#include "files/modCommonDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace rowsmith {

namespace modCommonDialog {

void InitOpenFileName(OPENFILENAME& Record, QWidget* Owner, const QString& Filter, int MaxFile,
                      int MaxFileTitle, const QString& InitialDir, const QString& Title, uint32_t Flags,
                      const QString& DefExt) {
    Record.hwndOwner = Owner;
    Record.lpstrFilter = Filter;
    Record.nMaxFile = MaxFile;
    Record.nMaxFileTitle = MaxFileTitle;
    Record.lpstrInitialDir = InitialDir;
    Record.lpstrTitle = Title;
    Record.Flags = Flags;
    Record.lpstrDefExt = DefExt;
}

// Parts alternate description, pattern: "Text" NUL "*.txt;*.log" gives "Text (*.txt *.log)", since
// Qt separates a filter's patterns by spaces.
QStringList NameFilters(const QString& Filter) {
    QStringList filters;
    const QStringList parts = Filter.split(QChar(0));
    // A description left without a pattern after it is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // "*.*" would hide every name without a dot here.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QChar(';'), QChar(' '));
        filters << parts[i] + QStringLiteral(" (") + pattern + QChar(')');
    }
    return filters;
}

static bool runDialog(const OPENFILENAME& Record, bool Save, QString& ChosenPath) {
    QFileDialog dialog(Record.hwndOwner, Record.lpstrTitle,
                       Record.lpstrInitialDir.isEmpty() ? QDir::currentPath() : Record.lpstrInitialDir);
    dialog.setObjectName(Save ? QStringLiteral("saveDialog") : QStringLiteral("openDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setNameFilters(NameFilters(Record.lpstrFilter));
    dialog.setDefaultSuffix(Record.lpstrDefExt);
    if (Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt confirms an overwrite only when the record asks for it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Record.Flags & OFN_OVERWRITEPROMPT));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Without OFN_FILEMUSTEXIST any typed name is accepted, existing or not.
        dialog.setFileMode((Record.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    // An empty choice counts as a cancel, and ChosenPath is left untouched.
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    const QFileInfo chosen(files.first());
    ChosenPath = chosen.absoluteFilePath();
    // Later dialogs with an empty initial directory open here, through QDir::currentPath above.
    QDir::setCurrent(chosen.absolutePath());
    return true;
}

bool GetOpenFileName(const OPENFILENAME& Record, QString& ChosenPath) {
    return runDialog(Record, false, ChosenPath);
}

bool GetSaveFileName(const OPENFILENAME& Record, QString& ChosenPath) {
    return runDialog(Record, true, ChosenPath);
}

} // namespace modCommonDialog

} // namespace rowsmith
