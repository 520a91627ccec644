// The file side of Open..., Save, Save As..., the start-up file and file
// drop: the dialogs with their settings, reading and writing a document by
// its name, and the message for a failure. The window wires its menu items
// and its document to these.
#pragma once

#include "files/ErrorText.h"
#include "files/LineFile.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"

#include <QString>

#include <optional>

class QDropEvent;
class QWidget;

namespace rowsmith {

namespace filecommands {

// The open dialog ("ファイルを開く"): the chosen file's full path, or none
// when the user cancelled. The current folder becomes the chosen file's folder.
std::optional<QString> AskFileToOpen(QWidget* Owner);
// The save dialog ("ファイルを保存"), which asks before it names an existing file.
std::optional<QString> AskFileToSave(QWidget* Owner);

// Reads the file Name names into Lines (replaced only on success) and tells
// the character set it was read in. Touches no widget: it may run on another
// thread, counting on P (see ReadLineFile).
// Stamp (when given) gets the stamp of the file as it was read.
linefile::FileError ReadDocument(const QString& Name, clsStringArray& Lines, linefile::Codec& ReadIn,
                                 Progress* P = nullptr, linefile::FileStamp* Stamp = nullptr);
// Writes Lines to the file Name names, in Charset. Touches no widget: it may
// run on another thread, counting on P (see WriteLineFile).
// Saved (when given) gets the stamp of the file as the save left it, when it
// changed it: after a success, and after a failure in place that names the
// copy of the old content.
linefile::FileError WriteDocument(const QString& Name, const clsStringArray& Lines,
                                  const linefile::Codec& Charset, Progress* P = nullptr,
                                  linefile::FileStamp* Saved = nullptr);

// Before a save over the file Name names, which had the stamp Known when it
// was last read or saved: when another program has changed it since, asks
// whether to overwrite it. False when the user answers いいえ. A file that is
// gone, or one without a known stamp, is simply written.
bool MayOverwrite(QWidget* Owner, const QString& Name, const linefile::FileStamp& Known);

// The message box for a failure to open or save the file Name names.
void ShowFileError(QWidget* Owner, const linefile::FileError& Error, const QString& Name,
                   linefile::FileAccess Access, const linefile::Codec& Charset);
// The message box a save's outcome calls for, if any (see DescribeSaveOutcome):
// a failure, or a save during which another program took the name of one of its files.
void ShowSaveOutcome(QWidget* Owner, const linefile::FileError& Outcome, const QString& Name,
                     const linefile::Codec& Charset);

// The start-up file: the argument text as it stands, double quotes and all,
// made absolute, when it names an existing regular file; else none. When it
// names something that is there but is no file to read (a folder, a device,
// a FIFO), the message that Open... gives for it comes first.
std::optional<QString> StartupFile(QWidget* Owner, const QString& Argument);

// A drop: the first dropped entry when it is a local file (the drop is then
// accepted as a copy); else none.
std::optional<QString> TakeDroppedFile(QDropEvent* Event);

} // namespace filecommands

} // namespace rowsmith
