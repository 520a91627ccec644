#include "files/SafeSave.h"

#include "files/FileAttributes.h"
#include "files/FileIo.h"
#include "files/PathText.h"
#include "files/SaveFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace rowsmith {

namespace linefile {

namespace {

using detail::Fd;
using detail::FromErrno;
using detail::Injected;
using detail::LastError;
using testing::Step;

using detail::MadeFile;

// Lets a file the save made go: its name is removed while it still leads to
// it. When another program has put another file there, Foreign gets the
// name (the first such one), and that file stays as it is.
void letGo(MadeFile& F, std::string& Foreign) {
    const std::string path = F.Path();
    if (!F.Remove() && Foreign.empty())
        Foreign = path;
}

// An exception as a failure of the save.
FileError fromException(std::exception_ptr E) {
    try {
        std::rethrow_exception(E);
    } catch (const std::bad_alloc&) {
        return {ErrorKind::OutOfMemory, ENOMEM};
    } catch (...) {
        return {ErrorKind::Io, 0};
    }
}

// Saves under way in this process (see SaveUnderWay).
std::mutex savesLock;
std::condition_variable savesDone;
int savesUnderWay = 0;

FileError closeFile(Fd& F, Step Fault) {
    const int f = F.release();
    if (Injected(Fault)) {
        const int e = errno;
        ::close(f);
        errno = e;
        return LastError();
    }
    if (::close(f) != 0 && errno != EINTR)
        return LastError();
    return {};
}

// What closing the file F reports (some file systems, such as NFS, report a
// failed write only then), through a descriptor of its own: the save keeps F.
FileError closeCheck(int F, Step Fault) {
    if (Injected(Fault))
        return LastError();
    const int d = ::fcntl(F, F_DUPFD_CLOEXEC, 0);
    if (d < 0)
        return LastError();
    if (::close(d) != 0 && errno != EINTR)
        return LastError();
    return {};
}

FileError flush(int F, Step Fault) {
    if (Injected(Fault) || ::fsync(F) != 0)
        return LastError();
    return {};
}

FileError fromSource(const ContentSource& Source, const ContentSink& Sink) {
    try {
        return Source(Sink);
    } catch (...) {
        return fromException(std::current_exception());
    }
}

// Writes the content at F's position (the start of the file). The disk starts
// on what is written while the rest is still being encoded, so the flush at
// the end has less left to wait for.
FileError writeContent(int F, const ContentSource& Source, Step Fault, Progress* P) {
    constexpr off_t kStretch = off_t(8) << 20;
    off_t written = 0, started = 0;
    return fromSource(Source, [&](std::string_view Piece) {
        if (IsCancelled(P))
            return FileError{ErrorKind::Cancelled, 0};
        const FileError e = detail::WriteAll(F, Piece, Fault);
        written += off_t(Piece.size());
        if (!e && written - started >= kStretch) {
            (void)::sync_file_range(F, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
        return e;
    });
}

using detail::Attributes;

bool sameIdentity(int F, const struct stat& Old) {
    struct stat st {};
    return ::fstat(F, &st) == 0 && st.st_uid == Old.st_uid && st.st_gid == Old.st_gid &&
           (st.st_mode & 07777) == (Old.st_mode & 07777);
}

// ---------------------------------------------------------------------------
// The rename road

// A new file renamed over the target. With Old (the target exists), empty
// when the new file cannot be given the old one's identity: then nothing has
// changed and the caller takes the other road. Saved gets the stamp of the
// new file once it is in place.
std::optional<FileError> saveByRename(const std::string& Target, const struct stat* Old,
                                      const Attributes& OldAttributes, const ContentSource& Source,
                                      Progress* P, std::string& Foreign, FileStamp& Saved) {
    const std::string folder = detail::FolderOf(Target);
    const std::string name = Target.substr(folder.size());
    MadeFile temp;
    // A new file gets 0666 less the umask from the kernel, as any created file does.
    FileError e = detail::CreateFileIn(folder, name, ".tmp", Old ? 0600 : 0666, Step::CreateTemp, temp);
    if (e) {
        if (Old && e.Kind == ErrorKind::PermissionDenied)
            return std::nullopt; // a folder the user cannot write to
        return e;
    }
    const int f = temp.Get();
    // Nothing is left behind: for the other road (none), or for a failure.
    const auto giveUp = [&](std::optional<FileError> Outcome) {
        letGo(temp, Foreign);
        return Outcome;
    };
    // The owner first: if it cannot be given (only root gives files away), no content is written in vain.
    if (Old) {
        struct stat now {};
        if (::fstat(f, &now) != 0)
            return giveUp(LastError());
        if ((now.st_uid != Old->st_uid || now.st_gid != Old->st_gid) &&
            (Injected(Step::Chown) || ::fchown(f, Old->st_uid, Old->st_gid) != 0))
            return giveUp(std::nullopt);
    }
    e = writeContent(f, Source, Step::Write, P);
    // Mode and attributes after the content: writing can take away set-user-ID
    // bits and file capabilities. The attributes before the mode, so that an
    // ACL's mask ends up as the mode's group bits.
    if (!e && Old &&
        (!detail::SetAttributes(f, OldAttributes) || Injected(Step::Chmod) ||
         ::fchmod(f, Old->st_mode & 07777) != 0 || !sameIdentity(f, *Old)))
        return giveUp(std::nullopt);
    if (!e)
        e = flush(f, Step::Fsync);
    if (!e)
        e = closeCheck(f, Step::Close);
    // The last moment a cancel can undo the save.
    if (!e && IsCancelled(P))
        e = {ErrorKind::Cancelled, 0};
    // Only the file written goes into place, never what another program
    // may have put under its name meanwhile.
    if (!e && !temp.NameLeadsHere())
        e = {ErrorKind::NameTaken, 0};
    if (!e && (Injected(Step::Rename) ||
               ::renameat(temp.Folder(), temp.Name().c_str(), temp.Folder(), name.c_str()) != 0)) {
        e = LastError();
        // The folder may refuse to let the old name go (a sticky folder, an
        // append-only file); a file mounted on its name (a bind mount) cannot
        // be renamed over.
        if (Old && (e.Errno == EACCES || e.Errno == EPERM || e.Errno == EBUSY || e.Errno == EXDEV))
            return giveUp(std::nullopt);
    }
    if (e)
        return giveUp(e);
    // The new content is in place: the save is done, whatever comes now.
    CommitProgress(P);
    struct stat now {};
    if (::fstat(f, &now) == 0)
        Saved = detail::StampOf(now);
    detail::SyncFolder(temp.Folder());
    temp.Keep();
    return FileError{};
}

// ---------------------------------------------------------------------------
// The in-place road

// Copies the whole content of From, from its start, to To at To's offset, a
// piece at a time. ReadFault (when given) and WriteFault are the steps a test
// can fail; a cancel of P stops the copy with Cancelled.
FileError copyContent(int From, int To, std::optional<Step> ReadFault, Step WriteFault, Progress* P) {
    try {
        constexpr size_t kBuffer = size_t(1) << 20;
        const std::unique_ptr<char[]> buffer(new char[kBuffer]);
        for (off_t at = 0;;) {
            if (IsCancelled(P))
                return {ErrorKind::Cancelled, 0};
            ssize_t n;
            if (ReadFault && Injected(*ReadFault))
                n = -1;
            else
                n = ::pread(From, buffer.get(), detail::TransferSize(kBuffer), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return LastError();
            if (n == 0)
                break;
            if (FileError e = detail::WriteAll(To, std::string_view(buffer.get(), size_t(n)), WriteFault))
                return e;
            at += n;
        }
    } catch (...) {
        return fromException(std::current_exception());
    }
    return {};
}

// A complete, flushed copy of the open file Old in Folder, held in Copy.
FileError copyInto(const std::string& Folder, const std::string& Name, int Old, MadeFile& Copy, Progress* P,
                   std::string& Foreign) {
    FileError e = detail::CreateFileIn(Folder, Name, ".orig", 0600, Step::CreateCopy, Copy);
    if (e)
        return e;
    e = copyContent(Old, Copy.Get(), Step::ReadOld, Step::WriteCopy, P);
    if (!e)
        e = flush(Copy.Get(), Step::FsyncCopy);
    if (!e)
        e = closeCheck(Copy.Get(), Step::Close);
    if (e) {
        letGo(Copy, Foreign);
        return e;
    }
    detail::SyncFolder(Copy.Folder());
    return {};
}

// The copy beside the target (when its name is known), or else in the
// user's state folder; Copy holds it, with its full path. When both fail,
// the failure beside the target is the one to tell; a cancel is a cancel
// wherever it comes.
FileError makeCopy(const std::string& Target, const std::string& Name, int Old, MadeFile& Copy, Progress* P,
                   std::string& Foreign) {
    if (Injected(Step::BeforeCopy))
        return LastError();
    FileError first{ErrorKind::NotFound, ENOENT};
    if (!Target.empty()) {
        const std::string folder = detail::FolderOf(Target);
        first = copyInto(folder, Target.substr(folder.size()), Old, Copy, P, Foreign);
        if (first.Kind == ErrorKind::Cancelled)
            return first;
    }
    if (first) {
        const std::string state = detail::StateFolder();
        if (state.empty())
            return first;
        if (const FileError second = copyInto(state, Name, Old, Copy, P, Foreign))
            return second.Kind == ErrorKind::Cancelled ? second : first;
    }
    return {};
}

// Writing into a file can take away its set-user-ID bits and file
// capabilities; they are given back where the user may.
void restoreAfterWriting(int F, const struct stat& Before, const Attributes* BeforeAttributes) {
    if (BeforeAttributes) {
        Attributes now;
        if (detail::ReadAttributes(nullptr, F, now))
            for (const auto& [name, value] : *BeforeAttributes)
                if (!now.count(name))
                    (void)::fsetxattr(F, name.c_str(), value.data(), value.size(), 0);
    }
    struct stat st {};
    if (::fstat(F, &st) == 0 && (st.st_mode & 07777) != (Before.st_mode & 07777))
        (void)::fchmod(F, Before.st_mode & 07777);
}

// Puts the old content back into the open file F from the copy the save
// holds (never by the copy's name, which another program may have taken),
// after a save had begun to overwrite it.
FileError putBack(int F, const MadeFile& Copy, const struct stat& Before,
                  const Attributes* BeforeAttributes) {
    if (::lseek(F, 0, SEEK_SET) != 0)
        return LastError();
    if (FileError e = copyContent(Copy.Get(), F, std::nullopt, Step::RestoreInPlace, nullptr))
        return e;
    if (::ftruncate(F, Before.st_size) != 0)
        return LastError();
    restoreAfterWriting(F, Before, BeforeAttributes);
    // The old times too: the file was not saved.
    const struct timespec times[2] = {Before.st_atim, Before.st_mtim};
    (void)::futimens(F, times);
    return flush(F, Step::FsyncInPlace);
}

// Writes the new content (Size bytes) over the file whose old content is in
// Copy. Touched tells whether it began to overwrite it; a failure after that
// keeps the copy, unless a cancel put the old content back.
FileError overwrite(const std::string& Target, int File, const ContentSource& Source, Progress* P,
                    uint64_t Size, const struct stat& Before, const Attributes* BeforeAttributes,
                    const MadeFile& Copy, bool& Touched) {
    if (Injected(Step::OpenInPlace))
        return LastError();
    Fd f(::fcntl(File, F_DUPFD_CLOEXEC, 0));
    if (f.get() < 0)
        return LastError();
    // One file, one identity: what is overwritten is what was copied, and
    // its name still leads to it (another program may have put a new file there).
    struct stat now {
    }, named{};
    if (::fstat(f.get(), &now) != 0)
        return LastError();
    if (now.st_dev != Before.st_dev || now.st_ino != Before.st_ino ||
        (!Target.empty() && (::stat(Target.c_str(), &named) != 0 || named.st_dev != Before.st_dev ||
                             named.st_ino != Before.st_ino)))
        return {ErrorKind::Replaced, 0};
    if (Size > 0 &&
        (Injected(Step::Reserve) || ::fallocate(f.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(Size)) != 0) &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return LastError();

    if (IsCancelled(P))
        return {ErrorKind::Cancelled, 0};

    // From here on the old content may live on only in the copy.
    Touched = true;
    if (P)
        P->SetStage(1, 2);
    FileError e = writeContent(f.get(), Source, Step::WriteInPlace, P);
    if (!e && (Injected(Step::Truncate) || ::ftruncate(f.get(), off_t(Size)) != 0))
        e = LastError();
    if (!e) {
        restoreAfterWriting(f.get(), Before, BeforeAttributes);
        e = flush(f.get(), Step::FsyncInPlace);
    }
    // The last moment a cancel can undo the save: the old content goes back
    // before the copy goes. Past it the save is done, whatever comes.
    if (!e && IsCancelled(P))
        e = {ErrorKind::Cancelled, 0};
    else if (!e)
        CommitProgress(P);
    if (e.Kind == ErrorKind::Cancelled) {
        FileError back = putBack(f.get(), Copy, Before, BeforeAttributes);
        if (!back)
            back = closeFile(f, Step::CloseInPlace);
        if (!back)
            Touched = false; // whole again
        return back ? back : e;
    }
    if (!e)
        e = closeFile(f, Step::CloseInPlace);
    return e;
}

// Target: the file's name, or empty when it has none that is sure to lead to
// it (then the copy is made in the state folder under the name of Path).
// Touched tells whether the file no longer holds its old content.
FileError saveInPlace(const std::string& Path, const std::string& Target, int File,
                      const ContentSource& Source, Progress* P, bool& Touched, std::string& Foreign) {
    // The new length first, so that room for it is reserved before the old content is touched.
    if (P)
        P->SetStage(0, 2);
    uint64_t size = 0;
    if (FileError e = fromSource(Source, [&](std::string_view Piece) {
            size += Piece.size();
            return IsCancelled(P) ? FileError{ErrorKind::Cancelled, 0} : FileError{};
        }))
        return e;

    // The same file opened again for reading, through the kernel's name of
    // what is open; where there is none, by its name, which must lead to it.
    if (Injected(Step::OpenOld))
        return LastError();
    Fd old(::open(("/proc/self/fd/" + std::to_string(File)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (old.get() < 0 && !Target.empty())
        old.reset(::open(Target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (old.get() < 0)
        return LastError();
    struct stat before {
    }, opened{};
    if (::fstat(old.get(), &before) != 0 || ::fstat(File, &opened) != 0)
        return LastError();
    if (before.st_dev != opened.st_dev || before.st_ino != opened.st_ino)
        return {ErrorKind::Replaced, 0};
    Attributes attributes;
    const bool haveAttributes = detail::ReadAttributes(nullptr, old.get(), attributes);

    MadeFile copy;
    const std::string name =
        (Target.empty() ? Path : Target).substr(detail::FolderOf(Target.empty() ? Path : Target).size());
    if (FileError e = makeCopy(Target, name, old.get(), copy, P, Foreign))
        return e;
    const Attributes* const kept = haveAttributes ? &attributes : nullptr;
    FileError e;
    try {
        e = overwrite(Target, File, Source, P, size, before, kept, copy, Touched);
    } catch (...) {
        e = fromException(std::current_exception());
    }
    if (!e || !Touched) {
        letGo(copy, Foreign);
        return e;
    }
    // The old content lives on only in the copy: it stays, and the failure names it.
    if (copy.NameLeadsHere()) {
        e.KeptCopy = copy.Path();
        copy.Keep();
        return e;
    }
    // Another program put something else under the copy's name: that is
    // not the copy, and is not named as one. A new copy is made from the
    // one held; failing that, the old content goes back into the file.
    if (Foreign.empty())
        Foreign = copy.Path();
    MadeFile again;
    if (!makeCopy(Target, name, copy.Get(), again, nullptr, Foreign)) {
        e.KeptCopy = again.Path();
        again.Keep();
    } else if (!putBack(File, copy, before, kept)) {
        Touched = false;
    }
    copy.Keep(); // its name is another file's
    return e;
}

} // namespace

namespace {

FileError saveSafely(const std::string& Path, const ContentSource& Source, Progress* P, FileStamp* Saved) {
    if (Path.empty())
        return FromErrno(ENOENT);
    if (P)
        P->SetStage(0, 1);
    struct stat old {};
    if (::lstat(Path.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return LastError();
        // A new file, where no link can lead elsewhere.
        std::string foreign;
        FileStamp stamp;
        FileError e = *saveByRename(Path, nullptr, {}, Source, P, foreign, stamp);
        if (!e && Saved)
            *Saved = stamp;
        e.Foreign = foreign;
        return e;
    }
    // What the path leads to must be a regular file: opening a device may do
    // something. A link that leads nowhere yet gets its file made, as the
    // kernel makes it for any program; a failed save removes it again, but
    // never a file that another program made there.
    const bool found = ::stat(Path.c_str(), &old) == 0;
    const bool leadsNowhere = !found && errno == ENOENT;
    if (!found && !leadsNowhere)
        return LastError(); // a loop of links, a folder on the way that may not be searched
    if (found) {
        if (S_ISDIR(old.st_mode))
            return {ErrorKind::IsDirectory, EISDIR};
        if (!S_ISREG(old.st_mode))
            return {ErrorKind::NotRegularFile, 0};
    }
    // The file as the kernel opens it for a program that writes to it: links
    // followed under the kernel's rules (protected_symlinks, protected_regular),
    // the user's permissions checked (a file its owner made read-only stays
    // so, although the folder would let us replace it). The save then works
    // on what was opened.
    if (Injected(Step::OpenTarget))
        return LastError();
    Fd file(::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (file.get() < 0)
        return LastError();
    if (::fstat(file.get(), &old) != 0)
        return LastError();
    if (!S_ISREG(old.st_mode))
        return {ErrorKind::NotRegularFile, 0};
    const std::string target = detail::NameOfOpenFile(file.get(), old);
    // Whether the save may have made the file: one that another program made
    // between the look above and the open has its content already.
    const bool madeHere = leadsNowhere && old.st_size == 0;

    // A new file can take the old one's place only when it is the file's one
    // name, and when it can have its owner (the user's own file, or root
    // saving) and every attribute.
    FileError e;
    bool done = false;
    Attributes attributes;
    std::string foreign; // a name of the save's own files that another program took
    FileStamp renamedTo; // the stamp of the new file renamed into place
    const uid_t user = ::geteuid();
    if (!target.empty() && old.st_nlink == 1 && (old.st_uid == user || user == 0) &&
        detail::ReadAttributes(nullptr, file.get(), attributes))
        if (const std::optional<FileError> renamed =
                saveByRename(target, &old, attributes, Source, P, foreign, renamedTo)) {
            e = *renamed;
            done = true;
        }
    bool touched = false; // in place: the file no longer holds its old content
    if (!done)
        e = saveInPlace(Path, target, file.get(), Source, P, touched, foreign);
    if (e && madeHere && !target.empty())
        detail::RemoveName(target, file.get());
    // The stamp of what the save leaves: its new file, or the file it wrote
    // in place, also when that failed half-way.
    if ((!e || touched) && Saved) {
        struct stat now {};
        *Saved = done ? renamedTo : (::fstat(file.get(), &now) == 0 ? detail::StampOf(now) : FileStamp{});
    }
    e.Foreign = foreign;
    return e;
}

} // namespace

FileError SaveSafely(const std::string& Path, const ContentSource& Source, Progress* P, FileStamp* Saved) {
    const SaveUnderWayMark mark;
    try {
        return saveSafely(Path, Source, P, Saved);
    } catch (...) {
        // Every file the save made has gone; a copy it keeps is named by the road that made it.
        return fromException(std::current_exception());
    }
}

SaveUnderWayMark::SaveUnderWayMark() {
    const std::lock_guard<std::mutex> hold(savesLock);
    ++savesUnderWay;
}

SaveUnderWayMark::~SaveUnderWayMark() {
    {
        const std::lock_guard<std::mutex> hold(savesLock);
        --savesUnderWay;
    }
    savesDone.notify_all();
}

bool SaveUnderWay() {
    const std::lock_guard<std::mutex> hold(savesLock);
    return savesUnderWay > 0;
}

void WaitForSaves() {
    std::unique_lock<std::mutex> hold(savesLock);
    savesDone.wait(hold, [] { return savesUnderWay == 0; });
}

} // namespace linefile

} // namespace rowsmith
