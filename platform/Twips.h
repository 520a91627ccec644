// The design unit of the windows: twips, 1/1440 inch.
#pragma once

#include <cmath>

namespace rowsmith {

namespace platform {

// Twips as pixels at a logical DPI, to the nearest pixel.
inline int TwipsToPixels(double Twips, int Dpi) {
    return static_cast<int>(std::lround(Twips * Dpi / 1440.0));
}

} // namespace platform

} // namespace rowsmith
