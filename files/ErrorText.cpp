/*
 * Builds the Japanese messages shown when a file cannot be opened or saved. DescribeError joins a
 * headline that names the file with reason()'s sentence for the error kind, then adds notes for a
 * kept copy of the old content and for a name another program took over. DescribeSaveOutcome
 * chooses between that full message, a short notice and no message at all. Every path and
 * character set name passes through printablePath, so the text stays valid UTF-8 even when the
 * path's bytes are not.
 */
#include "files/ErrorText.h"

#include "files/Utf8Codec.h"
#include "lines/Utf16.h"

#include <cstdint>
#include <string>

namespace rowsmith {

namespace linefile {

namespace {

// The path as valid UTF-8: bytes that do not decode show as U+FFFD.
std::string printablePath(const std::string& Path) {
    // The loop skips over a high surrogate that has a unit after it, and turns every other low
    // surrogate, which stands for a byte that did not decode, into U+FFFD.
    std::u16string text = detail::DecodeUtf8(Path);
    for (size_t i = 0; i < text.size(); ++i) {
        if (utf16::IsHighSurrogate(text[i]) && i + 1 < text.size())
            ++i; // a pair: one character
        else if (utf16::IsLowSurrogate(text[i]))
            text[i] = 0xFFFD; // an undecoded byte
    }
    // Three bytes per UTF-16 unit always suffice: a single unit needs at most 3, and a pair of
    // units needs 4. The string is then cut to the end pointer PutUtf8 returns.
    std::string out(text.size() * 3, '\0');
    out.resize(size_t(detail::PutUtf8(text, out.data()) - out.data()));
    return out;
}

// A count of bytes in MB (10^6), rounded up: "1 MB", "2,345 MB".
std::string megabytes(uint64_t Bytes) {
    // Adding 999999 rounds up, so 1 byte gives "1 MB" and 2,345,000,001 bytes gives 2346. A comma
    // goes where the number of digits left is a multiple of three, which gives "2,346 MB".
    const std::string digits = std::to_string((Bytes + 999999) / 1000000);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped + " MB";
}

// A line's number as its row shows it: at least seven digits.
std::string rowNumber(int32_t Index) {
    // Pads with zeros to seven digits, so index 41 shows as "0000041". Longer numbers are kept
    // whole.
    const std::string digits = std::to_string(Index);
    return std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
}

// One sentence per ErrorKind. Io leaves the switch and gets the error-number text at the end.
// NameTaken only says the file is unchanged, because DescribeError adds the taken name through
// takenName.
std::string reason(const FileError& Error, FileAccess Access, const Codec& C) {
    switch (Error.Kind) {
    case ErrorKind::None:
        return "原因はわかりません。";
    case ErrorKind::NotFound:
        // While saving, the message for a missing name speaks of the destination folder rather
        // than the file.
        return Access == FileAccess::Writing ? "保存先のフォルダーが見つかりません。"
                                             : "ファイルが見つかりません。";
    case ErrorKind::IsDirectory:
        return "この名前はフォルダーです。";
    case ErrorKind::NotRegularFile:
        return "通常のファイルではありません（デバイス、FIFO、ソケットなど）。";
    case ErrorKind::PermissionDenied:
        return "アクセスが拒否されました。";
    case ErrorKind::ReadOnlyFileSystem:
        return "読み取り専用のファイルシステムです。";
    case ErrorKind::NoSpace:
        return "ディスクの空き容量が足りません。";
    case ErrorKind::OutOfMemory:
        // A Needed or Available of 0 means unknown, so the sentence drops the size, or the part
        // about what remains.
        if (Error.Needed != 0) {
            std::string text =
                "メモリが足りません。このファイルを開くには約 " + megabytes(Error.Needed) + " 必要です";
            if (Error.Available != 0)
                text += "（残りは約 " + megabytes(Error.Available) + "）";
            return text + "。";
        }
        return "メモリが足りません。";
    case ErrorKind::TooManyLines:
        return "行が多すぎます（2147483646 行まで）。";
    case ErrorKind::Unencodable:
        // Line is -1 when unknown. Otherwise the index is shown padded by rowNumber, in the same
        // form as the row.
        if (Error.Line >= 0)
            return "文字コード「" + printablePath(C.Charset()) + "」で表せない文字が含まれています（最初は " +
                   rowNumber(Error.Line) + " の行）。";
        return "文字コード「" + printablePath(C.Charset()) + "」で表せない文字が含まれています。";
    case ErrorKind::Cancelled:
        return "キャンセルされました。";
    case ErrorKind::Replaced:
        return "保存の途中で、ほかのプログラムが別のファイルをこの名前に置きました。どちらのファイルにも何も"
               "書き込んでいません。";
    case ErrorKind::NameTaken:
        return "ファイルは元のままです。";
    case ErrorKind::Io:
        break;
    }
    // An Errno of 0 leaves out the number. This is the case for Io built from an escaped
    // exception, which is {Io, 0}.
    std::string text = "入出力エラーが発生しました";
    if (Error.Errno != 0)
        text += "（エラー番号 " + std::to_string(Error.Errno) + "）";
    return text + "。";
}

// What the user is told of a name of the save's own files that another
// program took meanwhile (FileError::Foreign).
std::string takenName(const FileError& Error) {
    return "保存のために作ったファイル「" + printablePath(Error.Foreign) +
           "」は、保存の途中でほかのプログラムに別のファイルと置き換えられました。いまその名前にあるファイル"
           "には"
           "手を付けていません。";
}

} // namespace

std::string DescribeError(const FileError& Error, const std::string& Path, FileAccess Access,
                          const Codec& C) {
    // The headline uses 保存 for Writing and 開け for Reading. The reason follows after a newline.
    std::string text =
        "ファイル「" + printablePath(Path) +
        (Access == FileAccess::Writing ? "」を保存できませんでした。\n" : "」を開けませんでした。\n") +
        reason(Error, Access, C);
    // A non-empty KeptCopy means an in-place save stopped partway, so the user is told where the
    // old content is.
    if (!Error.KeptCopy.empty())
        text += "\nファイルは書きかけのままです。元の内容は「" + printablePath(Error.KeptCopy) +
                "」に残してあります。";
    if (!Error.Foreign.empty())
        text += "\n" + takenName(Error);
    return text;
}

std::string DescribeSaveOutcome(const FileError& Outcome, const std::string& Path, const Codec& C) {
    // Any failure except Cancelled gets the full saving message. A success or a cancel gets text
    // only when Foreign is set; otherwise the result is the empty string.
    if (Outcome && Outcome.Kind != ErrorKind::Cancelled)
        return DescribeError(Outcome, Path, FileAccess::Writing, C);
    if (Outcome.Foreign.empty())
        return {};
    // At this point Outcome is true only for Cancelled, which picks the cancel headline over the
    // saved one.
    return "ファイル「" + printablePath(Path) +
           (Outcome ? "」の保存をキャンセルしました。ファイルは元のままです。\n" : "」を保存しました。\n") +
           takenName(Outcome);
}

std::string DescribeChangedFile(const std::string& Path) {
    return "「" + printablePath(Path) +
           "」は、読み込んだ後にほかのプログラムで変更されています。上書きしますか?";
}

} // namespace linefile

} // namespace rowsmith
