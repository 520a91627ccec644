// Shows the wait cursor for the life of the object when the work is large
// enough to take noticeable time.
#pragma once

#include <cstdint>

namespace platform {

class WaitCursor {
public:
    // Amount: lines or bytes to be handled; below the threshold nothing is shown.
    explicit WaitCursor(int64_t Amount, int64_t Threshold = 200000);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_ = false;
};

} // namespace platform
