#pragma once
// Replacing a whole file so that it is never seen half-written: the new bytes go to a temporary
// file beside it, which is synced and renamed over the old one.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane8 {

// A temporary name beside `target`, unique among the writers that may run at once: other
// processes and this process's threads.
std::string temporaryPathFor(const std::filesystem::path& target);

// Replaces `target` with `bytes`, the new file getting exactly `mode` whatever the umask. False,
// with `target` untouched and the temporary removed, when any step fails.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

}  // namespace corvane8
