#include "files/FileCommands.h"

#include "files/PathText.h"
#include "files/modCommonDialog.h"
#include "platform/MsgBox.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <new>
#include <string>

namespace rowsmith {

namespace filecommands {

namespace {

const QString kFilter = QStringLiteral("全てのファイル") + QChar(0) + QStringLiteral("*.*");

// The path's own bytes (files/PathText.h).
std::string pathBytes(const QString& Name) {
    return linefile::TextToPath(Name.toStdU16String());
}

// Reading and writing say how they failed; an exception that escapes them
// all the same is a failure too, never a success.
template <class Work> linefile::FileError failureAsError(const Work& W) {
    try {
        return W();
    } catch (const std::bad_alloc&) {
        return {linefile::ErrorKind::OutOfMemory, ENOMEM};
    } catch (...) {
        return {linefile::ErrorKind::Io, 0};
    }
}

} // namespace

std::optional<QString> AskFileToOpen(QWidget* Owner) {
    modCommonDialog::OPENFILENAME record;
    modCommonDialog::InitOpenFileName(
        record, Owner, kFilter, 250, 250, QString(), QStringLiteral("ファイルを開く"),
        modCommonDialog::OFN_FILEMUSTEXIST | modCommonDialog::OFN_PATHMUSTEXIST |
            modCommonDialog::OFN_HIDEREADONLY,
        QString());
    QString chosen;
    if (!modCommonDialog::GetOpenFileName(record, chosen))
        return std::nullopt;
    return chosen;
}

std::optional<QString> AskFileToSave(QWidget* Owner) {
    modCommonDialog::OPENFILENAME record;
    modCommonDialog::InitOpenFileName(
        record, Owner, kFilter, 250, 250, QString(), QStringLiteral("ファイルを保存"),
        modCommonDialog::OFN_OVERWRITEPROMPT | modCommonDialog::OFN_HIDEREADONLY, QString());
    QString chosen;
    if (!modCommonDialog::GetSaveFileName(record, chosen))
        return std::nullopt;
    return chosen;
}

linefile::FileError ReadDocument(const QString& Name, clsStringArray& Lines, linefile::Codec& ReadIn,
                                 Progress* P, linefile::FileStamp* Stamp) {
    return failureAsError([&] {
        return linefile::ReadLineFile(pathBytes(Name), linefile::LocaleCodec(), Lines, &ReadIn, P, Stamp);
    });
}

linefile::FileError WriteDocument(const QString& Name, const clsStringArray& Lines,
                                  const linefile::Codec& Charset, Progress* P, linefile::FileStamp* Saved) {
    return failureAsError([&] { return linefile::WriteLineFile(pathBytes(Name), Lines, Charset, P, Saved); });
}

bool MayOverwrite(QWidget* Owner, const QString& Name, const linefile::FileStamp& Known) {
    if (!Known.Known())
        return true;
    const std::string path = pathBytes(Name);
    const linefile::FileStamp now = linefile::CurrentStamp(path);
    if (!now.Known() || now == Known)
        return true;
    return platform::AskYesNo(Owner, QString::fromStdString(linefile::DescribeChangedFile(path))) ==
           platform::Answer::Yes;
}

void ShowFileError(QWidget* Owner, const linefile::FileError& Error, const QString& Name,
                   linefile::FileAccess Access, const linefile::Codec& Charset) {
    platform::MsgBox(
        Owner, QString::fromStdString(linefile::DescribeError(Error, pathBytes(Name), Access, Charset)));
}

void ShowSaveOutcome(QWidget* Owner, const linefile::FileError& Outcome, const QString& Name,
                     const linefile::Codec& Charset) {
    const std::string text = linefile::DescribeSaveOutcome(Outcome, pathBytes(Name), Charset);
    if (!text.empty())
        platform::MsgBox(Owner, QString::fromStdString(text));
}

std::optional<QString> StartupFile(QWidget* Owner, const QString& Argument) {
    // The name as it stands: the shell has taken out the quoting, and a
    // double quote left is a character of the name. Nothing is trimmed or split.
    const std::string bytes = pathBytes(Argument);
    if (Argument.isEmpty())
        return std::nullopt;
    // The full path, so that a later Save writes this file whatever the
    // current folder has become by then; made absolute by putting the folder
    // in front, since ".." after a symbolic link is not the folder that
    // removing it as text would give.
    const QString full = QString::fromStdU16String(linefile::PathToText(linefile::AbsolutePath(bytes)));
    const linefile::FileError there = linefile::CheckExistingFile(bytes);
    if (there.Kind == linefile::ErrorKind::NotFound)
        return std::nullopt; // nothing there: as after New, without a word
    if (there) {
        ShowFileError(Owner, there, full, linefile::FileAccess::Reading, linefile::LocaleCodec());
        return std::nullopt;
    }
    return full;
}

std::optional<QString> TakeDroppedFile(QDropEvent* Event) {
    const QMimeData* data = Event->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl first = data->urls().first();
    if (!first.isLocalFile())
        return std::nullopt;
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return first.toLocalFile();
}

} // namespace filecommands

} // namespace rowsmith
