#pragma once
// Writing a whole file so that neither a crash nor a power cut leaves it half-written under its
// name. Every writer of a user's file (a copy, a save, a conversion, an export, a PDF) and of the
// program's own files ends in the same three steps: the finished temporary beside the target is
// synced to disk, renamed into place, and the folder is synced, so that after a power cut the name
// holds either the old file or the whole new one. Syncing only after the rename would let the
// name reach the disk before the data, which leaves a short or empty file there; an unsynced
// folder may forget the rename itself.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane8 {

// How a finished temporary takes the target's name.
enum class Placing : std::uint8_t {
  Replace,  // over whatever file has the name
  NewOnly,  // only while the name is free: EEXIST when it is taken, the taken one untouched
};

// The prefix of every temporary this program makes beside a target; the rest of the name is the
// process id and a random part. Hidden, so that a listing or a file manager passes it over.
inline constexpr std::string_view kTemporaryPrefix = ".corvane8-part-";

// A temporary name beside `target` that no other writer, in this process or another, picks.
std::string temporaryPathFor(const std::filesystem::path& target);

// True for one of our temporaries that nobody will finish: the process that made it has ended
// (a kill or a crash), or, for a name without a process id (written by earlier versions), it has
// not been touched for an hour.
bool isAbandonedTemporary(const std::filesystem::path& entry);

// Removes the abandoned temporaries directly inside `folder`; gives how many went.
int removeAbandonedTemporaries(const std::filesystem::path& folder);

// Makes the folder's entries durable (the renames and removals done in it). 0 or the error number.
int syncFolder(const std::filesystem::path& folder);

// Whether placeTemporary syncs the target's folder itself, or leaves that to a caller that puts
// many files into one folder and syncs it once after the last (before it reports them done).
enum class FolderSync : std::uint8_t { Now, ByCaller };

// Puts a finished temporary in place: syncs its data through `fd` (an open descriptor of it; -1
// for a symbolic link, which has none), renames it to `target` as `how` says, then syncs the
// folder (unless `folderSync` leaves it to the caller). 0, or the error number of the step that failed; the temporary is then left for the
// caller to remove, unless `renamed` (when given) says it already has the target's name: only the
// folder sync failed.
int placeTemporary(int fd, const std::filesystem::path& temporary,
                   const std::filesystem::path& target, Placing how, bool* renamed = nullptr,
                   FolderSync folderSync = FolderSync::Now);
// The same for a temporary that another piece of code wrote and closed: it is opened to be synced.
int placeTemporaryFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                       Placing how);

// Writes `bytes` as the whole of `target` through a synced temporary. The file gets `mode`
// exactly when given; otherwise the mode of the file it replaces, or 0666 less the umask for a
// new one. A target that is a symbolic link stays one: the file it points to is replaced. 0, or the
// error number of the failed step, with `target` untouched and the temporary removed.
int writeFileSynced(const std::filesystem::path& target, std::string_view bytes, Placing how,
                    std::optional<mode_t> mode = std::nullopt);

// Replaces `target` with `bytes`, the new file getting exactly `mode` whatever the umask. False,
// with `target` untouched and the temporary removed, when any step fails.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

}  // namespace corvane8
