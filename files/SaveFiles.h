// Where a save puts its files: the folder of a path, the user's state
// folder, the name an open file goes by, and new files under unused names,
// held open while the save lasts and reached by their names only while
// those still lead to them.
#pragma once

#include "files/FileError.h"
#include "files/FileIo.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace rowsmith {

namespace linefile::detail {

// The folder part of Path with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& Path);

// Where the copy of the old content goes when the file's own folder cannot
// take it: the user's state folder, which outlives a reboot (a temporary
// folder may be emptied at boot, with the only copy of the old content).
// Made on demand, readable only by the user; empty when there is no home.
std::string StateFolder();

// The path of the open file F, as the kernel names it (/proc/self/fd), when
// that name still leads to F itself; else empty (no /proc, a file whose name
// went, a name cut short).
std::string NameOfOpenFile(int F, const struct stat& Opened);

// A file a save made, held open from its making to the end of the save, with
// the folder it was made in. Another program that may write to that folder
// can put another file, or a link, under its name meanwhile: so the save
// reads and writes it only through its descriptor, and touches its name
// only while that name still leads to it. Its name goes with the object,
// unless kept.
class MadeFile {
public:
    MadeFile() = default;
    ~MadeFile() { (void)Remove(); }
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    bool IsMade() const { return m_file.get() >= 0; }
    int Get() const { return m_file.get(); }
    // The folder it was made in, held open (O_PATH).
    int Folder() const { return m_folder.get(); }
    // Its name in that folder, and its full path as made.
    const std::string& Name() const { return m_name; }
    const std::string& Path() const { return m_path; }

    // Whether its name still leads to this very file (a link there is not followed).
    bool NameLeadsHere() const;
    // Removes its name when that still leads to this file, and lets the
    // file go. False when another file has the name: that one stays as it is.
    bool Remove();
    // Lets the file go and leaves its name: it has been renamed into place,
    // or it is kept for the user.
    void Keep();

private:
    friend FileError CreateFileIn(const std::string&, const std::string&, const char*, mode_t, testing::Step,
                                  MadeFile&);
    Fd m_folder;
    Fd m_file;
    std::string m_name;
    std::string m_path;
};

// Creates a new file, open for reading and writing, in Folder (ending in a
// slash, or empty for the current folder): a dot, the target's name, a
// random part and Ending. Made gets it, with its full path.
FileError CreateFileIn(const std::string& Folder, const std::string& Name, const char* Ending, mode_t Mode,
                       testing::Step Fault, MadeFile& Made);

// Removes the name Path when it leads, not through a link, to the open file
// F; leaves it when another program has put another file there.
void RemoveName(const std::string& Path, int F);

// Makes the names in the folder F holds durable (a rename, a new file). A
// folder that cannot be synced (some file systems refuse), for whatever
// reason, undoes nothing: nothing here fails.
void SyncFolder(int F) noexcept;

} // namespace linefile::detail

} // namespace rowsmith
