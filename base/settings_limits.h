#pragma once
// The limits the settings load puts on the thumbnail box and its margins, for whoever changes them
// in the running program: applied there too, the window shows what the next start will load.

#include "base/settings.h"

namespace corvane8 {

// In the load's order: a value below 1 becomes its default (ThumbW 72, ThumbH 54, MarginW 10,
// MarginH 20), one above the maximum (288, 216, 10, 20) the maximum.
void LimitThumbRect(Settings& s);

}  // namespace corvane8
