// The order Shuffle gives, worked out on line numbers instead of cells: for
// a list on disk, whose texts are then read and written in that order in
// long runs (clsStringArrayOnDisk.cpp).
#pragma once

#include <cstdint>

namespace rowsmith {

class Progress;
class Random;

namespace shuffleplan {

// Fills Indexes[0, Count) with the old index of the line that Shuffle puts at
// each place, drawing from Generator exactly as Shuffle draws. False when P
// stopped it.
bool ShuffleIndexes(uint32_t* Indexes, int32_t Count, Random& Generator, Progress* P);

// Turns the old index at each new place into the new place of each old
// index, in place.
void Invert(uint32_t* Indexes, int32_t Count);

} // namespace shuffleplan

} // namespace rowsmith
