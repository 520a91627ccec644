// Whether the SSE2 paths are compiled in. Every one of them has a portable
// twin beside it, taken on other processors (arm64) and whenever
// ROWSMITH_PORTABLE is defined, so that the twins can be tested anywhere.
#pragma once

#if defined(__SSE2__) && !defined(ROWSMITH_PORTABLE)
#define ROWSMITH_SSE2 1
#include <emmintrin.h>
#else
#define ROWSMITH_SSE2 0
#endif

namespace rowsmith {} // namespace rowsmith
