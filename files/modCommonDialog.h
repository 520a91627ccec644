// The open and save dialogs, set up from one record of settings.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace rowsmith {

namespace modCommonDialog {

constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr uint32_t OFN_HIDEREADONLY = 0x4;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

struct OPENFILENAME {
    QWidget* hwndOwner = nullptr;
    QString lpstrFilter; // "description" NUL "pattern" pairs
    int nMaxFile = 0;    // kept for the record; any path the file system takes is accepted
    int nMaxFileTitle = 0;
    QString lpstrInitialDir; // empty: the process's current directory
    QString lpstrTitle;
    uint32_t Flags = 0;
    QString lpstrDefExt; // empty: no default extension
};

void InitOpenFileName(OPENFILENAME& Record, QWidget* Owner, const QString& Filter, int MaxFile,
                      int MaxFileTitle, const QString& InitialDir, const QString& Title, uint32_t Flags,
                      const QString& DefExt);

// Show the dialog; on a choice return true and the chosen file's full path,
// and make the chosen file's folder the process's current directory.
bool GetOpenFileName(const OPENFILENAME& Record, QString& ChosenPath);
bool GetSaveFileName(const OPENFILENAME& Record, QString& ChosenPath);

// The Qt name filters for a record's filter text ("全てのファイル (*)").
QStringList NameFilters(const QString& Filter);

} // namespace modCommonDialog

} // namespace rowsmith
