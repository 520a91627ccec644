/*
 * Each fuzzer input goes to the codec check through RunTarget.
 */
#include "fuzz/CodecCheck.h"

using namespace rowsmith;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzzcheck::RunTarget(fuzzcheck::CheckCodec, Data, Size);
}
