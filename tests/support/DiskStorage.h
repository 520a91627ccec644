// For the tests of lists held on disk: a spill folder of the test's own (the
// cache folder set for the test's time), the memory left made small so that
// large arrays go to disk, and every fault of the storage disarmed afterwards.
#pragma once

#include "lines/Storage.h"
#include "tests/support/TestText.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace rowsmith::testtext {

class DiskStorage {
public:
    // MemoryLeft: what the memory left reads as (none: the real figure).
    explicit DiskStorage(std::optional<uint64_t> MemoryLeft = std::nullopt) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rowsmith-spill-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a folder for the test");
        m_dir = tmpl;
        m_cache.emplace("XDG_CACHE_HOME", m_dir);
        storage::testing::SetMemoryLeft(MemoryLeft);
    }
    ~DiskStorage() {
        storage::testing::Reset();
        m_cache.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    DiskStorage(const DiskStorage&) = delete;
    DiskStorage& operator=(const DiskStorage&) = delete;

    // The spill folder the storage uses for the test.
    std::string Folder() const { return m_dir + "/rowsmith"; }
    // The names in the spill folder: the files there have none, so it stays empty.
    size_t Names() const {
        std::error_code ec;
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(Folder(), ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }

private:
    std::string m_dir;
    std::optional<ScopedEnv> m_cache;
};

} // namespace rowsmith::testtext
