// Reading a list on disk ahead of a walk through its lines. As the walk
// reaches a line, the records of the lines some megabytes further on are
// asked of the kernel, which reads them in the background: the records of
// neighbouring lines usually lie side by side (in the order of the file, or
// of the last sort or shuffle), so they are asked for in long runs, and the
// walk rarely waits for the disk. For a list in memory it does nothing.
#pragma once

#include "lines/clsStringArray.h"

#include <cstddef>
#include <cstdint>

namespace rowsmith {

class FetchAhead {
public:
    // A walk through lines First .. Last - 1, upwards.
    FetchAhead(const clsStringArray& Lines, int32_t First, int32_t Last);
    // A walk through lines First down to Last + 1, downwards (Last < First).
    static FetchAhead Downwards(const clsStringArray& Lines, int32_t First, int32_t Last);

    // The walk has come to line Index.
    void At(int32_t Index) {
        if (m_active && (m_step > 0 ? Index >= m_refillAt : Index <= m_refillAt))
            refill(Index);
    }

private:
    FetchAhead(const clsStringArray& Lines, int32_t First, int32_t Last, int Step);
    void refill(int32_t Index);
    // Adds the record at Cell to the run being gathered, asking for the run
    // when the record does not continue it.
    void take(textrecord::Cell Cell);
    void flush();

    const clsStringArray& m_lines;
    int32_t m_next;     // the first line not yet asked for
    int32_t m_last;     // the walk ends before this line
    int32_t m_refillAt; // when the walk gets here, more is asked for
    int m_step;         // +1 upwards, -1 downwards
    bool m_active;
    // The run of bytes being gathered.
    uintptr_t m_from = 0;
    uintptr_t m_to = 0;
};

} // namespace rowsmith
