// Saving a file so that nothing is lost and nothing but its content changes.
//
// Two roads lead there. When a new file can carry everything the old one had
// (its owner and group, its mode, its extended attributes and ACLs) and the
// old file has no other name, the content goes into a temporary file beside
// it, which is flushed and renamed over it: a failure at any step leaves the
// old file as it was. Otherwise (hard links, another owner, a folder the user
// cannot write to, an attribute the user cannot give) a complete copy of the
// old content is written and flushed first, beside the file or else in the
// user's state folder ($XDG_STATE_HOME/rowsmith, by default
// ~/.local/state/rowsmith, which outlives a reboot), and then the file itself is overwritten, cut to its new
// length and flushed; the copy goes once that is done. A failure before the
// file is touched removes the copy again; a failure after that keeps the copy
// and names it, by its full path, in FileError::KeptCopy. An exception is a
// failure like any other: it leaves no file behind but a copy so named.
//
// A save can be cancelled (Progress) until the new content goes into place:
// the new file is then removed, or the old content is put back from the copy
// before the copy goes, and the save fails with Cancelled. Only when the old
// content cannot be put back does the copy stay, named in KeptCopy. Once the
// new file has been renamed into place, or the overwrite in place has passed
// its last check, the save is done whatever comes: it commits its progress
// (Progress::Commit), and a cancel then is too late.
//
// The files a save makes (the new file, the copy) are held open from their
// making to the end of the save (files/SaveFiles.h): they are written, read
// back and put back only through that descriptor, and their names are
// renamed or removed only while they still lead to them. Another program
// that may write to the folder and puts another file, or a link, under such
// a name meanwhile gets nothing of it read, written or removed: a new file
// whose name was taken does not go into place (NameTaken), a copy whose name
// was taken is not named as the copy, and FileError::Foreign names the name
// taken, whatever the outcome.
#pragma once

#include "files/FileError.h"
#include "files/FileStamp.h"
#include "lines/Progress.h"

#include <functional>
#include <string>
#include <string_view>

namespace rowsmith {

namespace linefile {

// Takes the new content a piece at a time; a failure stops the writing.
using ContentSink = std::function<FileError(std::string_view Piece)>;
// Hands the whole new content to the sink, in order. It may be asked more than once.
using ContentSource = std::function<FileError(const ContentSink& Sink)>;

// Writes the content to Path, or to the file its symbolic links lead to. A
// file that exists is opened for writing as the kernel opens it for any
// program (its rules on links in shared folders and the user's permissions
// apply), must be a regular file, and is the file the save works on. The
// source counts its work on P; on the road with a copy it is asked twice (to
// measure the content, then to write it), two stages of P. Saved (when
// given) gets the stamp of the file the save leaves when it changed it: the
// file written, or the file it had begun to overwrite in place when that
// failed (the failure then names the copy of the old content); else it is
// left as it was.
FileError SaveSafely(const std::string& Path, const ContentSource& Source, Progress* P = nullptr,
                     FileStamp* Saved = nullptr);

// Whether a save is under way in this process: until it ends, a file may be
// between its old and its new content.
bool SaveUnderWay();
// Waits until no save is under way, for a process that is about to end.
void WaitForSaves();

// Counts a save as under way for its life. SaveSafely holds one; a save that
// prepares its content first (encodes it in another character set) holds
// one from its start, so that a process that ends meanwhile waits for that
// part too, rather than end while the save goes on to write.
class SaveUnderWayMark {
public:
    SaveUnderWayMark();
    ~SaveUnderWayMark();
    SaveUnderWayMark(const SaveUnderWayMark&) = delete;
    SaveUnderWayMark& operator=(const SaveUnderWayMark&) = delete;
};

} // namespace linefile

} // namespace rowsmith
