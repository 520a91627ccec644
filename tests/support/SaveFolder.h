// A test's own folder for reading and saving files, removed after the test,
// with the two places where a save puts a copy that does not fit beside its
// file set for the test's time: TMPDIR (tmp/, which never takes one and must
// stay empty) and the state folder (state/rowsmith).
#pragma once

#include "tests/support/TestText.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rowsmith {

namespace testtext {

// A file's bytes, or "(no such file)".
inline std::string slurp(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return "(no such file)";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewrites the file's content in place (the same inode, its links kept).
inline void spit(const std::string& Path, std::string_view Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

class SaveFolder {
public:
    explicit SaveFolder(const std::string& Prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a folder for the test");
        m_dir = tmpl;
        ::chmod(m_dir.c_str(), 0755); // nobody must reach the files
        // Open to everybody, as a temporary folder is.
        std::filesystem::create_directory(Path("tmp"));
        ::chmod(Path("tmp").c_str(), 01777);
        m_tmp.emplace("TMPDIR", Path("tmp"));
        std::filesystem::create_directory(Path("state"));
        std::filesystem::create_directory(Path("state/rowsmith"));
        ::chmod(Path("state").c_str(), 01777);
        ::chmod(Path("state/rowsmith").c_str(), 01777);
        m_state.emplace("XDG_STATE_HOME", Path("state"));
    }
    ~SaveFolder() {
        m_tmp.reset();
        m_state.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& Name) const { return m_dir + "/" + Name; }

private:
    std::string m_dir;
    std::optional<ScopedEnv> m_tmp;
    std::optional<ScopedEnv> m_state;
};

} // namespace testtext

} // namespace rowsmith
