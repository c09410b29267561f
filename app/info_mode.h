#pragma once
// `corvane8 --info [--decode] FILE...`: the image layer's description of each file, for scripts.

#include <cstdio>
#include <string>
#include <vector>

namespace corvane8 {

// One line per file, "type width height depth" or "error". With `decode` each whole image is also
// decoded at full size, as the preview loads it, and a failure prints "error". Returns the exit
// status: 1 when any file was unreadable, else 0.
int runInfo(const std::vector<std::string>& files, bool decode, std::FILE* out);

}  // namespace corvane8
