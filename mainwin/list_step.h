#pragma once
// A step through the file list from the selected row, wrapping at both ends.

namespace corvane8 {

enum class ListStep { Next, Previous };

}  // namespace corvane8
