#pragma once
// Copying, moving and deleting files and folders for the user, the way every command of the
// program that changes files on disk does it:
// - a copy is written to a temporary name beside its destination and renamed into place only when
//   it is complete, so a cancel, an error or a crash never leaves a half-written file under the
//   real name;
// - every copy is synced to disk before it is renamed into place, and its folder after, so that
//   a power cut never leaves a short file under the real name;
// - a move within one file system is a rename that never replaces an existing entry silently;
//   across file systems a file is copied, synced, and only then its source is removed; a folder
//   is copied whole first and its sources are removed only when every file of it has arrived,
//   and when the copy fails or is cancelled the copies made are removed and the source stays
//   whole, so a folder is never left split between two places;
// - our own temporaries that a killed run left behind are removed where an operation meets them;
// - deleting is permanent and never follows a symbolic link: a link is removed, not its target;
// - copies keep modification times and permissions; symbolic links are copied as links.
// The operation runs on whatever thread calls run(); cancel() and progress() may be called from
// any other. Questions about names that are taken go to the Asker, on the operation's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>

#include <sys/types.h>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane8 {

enum class FileOpKind : std::uint8_t { Move = 1, Copy = 2, Delete = 3 };

// The answer when something of the same name is at the destination.
enum class ConflictChoice : std::uint8_t { Replace, Skip, Cancel };

struct FileOpRequest {
  FileOpKind kind = FileOpKind::Copy;
  std::vector<std::filesystem::path> sources;  // full paths
  std::filesystem::path destination;           // the folder receiving copies and moves
};

struct FileOpProgress {
  std::int64_t filesDone = 0;
  std::int64_t filesTotal = 0;  // 0 while unknown (deletes are not counted first)
  std::int64_t bytesDone = 0;
  std::int64_t bytesTotal = 0;
  std::filesystem::path current;  // the entry being worked on
};

struct FileOpResult {
  enum class Outcome : std::uint8_t { Done, Cancelled, Failed };
  Outcome outcome = Outcome::Done;
  // On failure: the entry whose step failed, the step, and the system's error number.
  std::filesystem::path failedPath;
  std::string failedStep;
  int error = 0;
  int skipped = 0;  // entries the user chose to skip
  // A folder moved to another file system whose copy failed or was cancelled: it stays whole
  // where it was, and the copies made of it were removed, except `copiesLeft` that could not be.
  std::filesystem::path keptWhole;
  std::filesystem::path keptWholeDestination;  // where its copies had gone
  int copiesLeft = 0;
  int replacedKept = 0;  // copies that took the place of a file the user chose to replace
  bool ok() const { return outcome == Outcome::Done; }
};

// The error message a window shows for a failed operation: the file and the system's reason.
std::string describeFailure(const FileOpResult& result);

class FileOperation {
 public:
  // Asked when `target` already exists for `source`. Setting `applyToAll` gives the same answer
  // to every later question of this operation.
  using Asker = std::function<ConflictChoice(
      const std::filesystem::path& source, const std::filesystem::path& target, bool& applyToAll)>;
  // Tests use this to make a write fail: called before each chunk written to `target` with the
  // bytes of it already written; a nonzero return is taken as that write's error number.
  using WriteFault = std::function<int(const std::filesystem::path& target, std::int64_t offset)>;

  explicit FileOperation(FileOpRequest request, Asker asker = {});

  FileOpResult run();
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }
  FileOpProgress progress() const;
  void setWriteFault(WriteFault fault) { fault_ = std::move(fault); }
  // Bytes copied per read and write.
  static constexpr std::size_t kChunkBytes = 1 << 20;

 private:
  bool copyEntry(const std::filesystem::path& source, const std::filesystem::path& target,
                 bool moving);
  bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target,
                bool replace, bool moving);
  bool copyLink(const std::filesystem::path& source, const std::filesystem::path& target,
                bool replace, bool moving);
  bool copyFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                  bool exists, bool moving);
  bool moveEntry(const std::filesystem::path& source, const std::filesystem::path& target);
  bool moveFolderAcross(const std::filesystem::path& source, const std::filesystem::path& target);
  // Removes abandoned temporaries from a folder the first time this operation writes into it.
  void sweepOnce(const std::filesystem::path& folder);
  bool deleteEntry(const std::filesystem::path& path);
  bool deleteChildren(int dirFd, const std::filesystem::path& path);
  // What to do about a target that exists: Replace, Skip (counted) or Cancel (the run stops).
  // What a taken name comes to: go on (replace a file, merge a folder), the entry skipped, or
  // the operation stopped (cancelled, or a file and a folder meeting).
  enum class ConflictStep { Proceed, Skipped, Stop };
  ConflictStep settleConflict(const std::filesystem::path& source,
                              const std::filesystem::path& target, mode_t sourceMode,
                              mode_t targetMode);
  ConflictChoice askConflict(const std::filesystem::path& source,
                             const std::filesystem::path& target);
  bool fail(const std::filesystem::path& path, const char* step, int error);
  bool checkCancel();
  void count(const std::filesystem::path& source);
  void setCurrent(const std::filesystem::path& path);
  void addDone(std::int64_t files, std::int64_t bytes);

  FileOpRequest request_;
  Asker asker_;
  WriteFault fault_;
  std::atomic<bool> cancelled_{false};
  bool answerAll_ = false;
  ConflictChoice allAnswer_ = ConflictChoice::Skip;
  FileOpResult result_;
  mutable std::mutex progressMutex_;
  FileOpProgress progress_;
  std::vector<char> buffer_;
  std::vector<std::filesystem::path> swept_;
  // Folders a copy was renamed into whose entries are not yet synced: each is synced once, after
  // the last file put into it and before the operation reports them done. Syncing the folder after
  // every file doubled the syncs of a copy.
  std::set<std::filesystem::path> unsyncedFolders_;
  // Syncs them; false (the failure recorded) when one could not be.
  bool syncFolders();
  // What a folder move across file systems has done so far, to finish it or to undo it.
  struct MoveLedger {
    struct Copied {
      std::filesystem::path source;
      std::filesystem::path target;
      bool replaced = false;  // took the place of a file the user chose to replace
    };
    std::vector<Copied> files;                        // files and links, in copy order
    std::vector<std::filesystem::path> madeFolders;   // in the order made
    std::vector<std::filesystem::path> wholeFolders;  // sources copied without a skip, inner first
    std::vector<std::filesystem::path> leftovers;     // abandoned temporaries met in the source
  };
  MoveLedger* ledger_ = nullptr;
};

}  // namespace corvane8
