#pragma once
// A compound file (the published Compound File Binary format): a little file system in one file,
// with storages (folders) and streams (files). Version 3 files (512-byte sectors) are read and
// written; version 4 files (4096-byte sectors) are read. Streams below 4096 bytes live in the mini
// stream, as the format requires.
//
// Opening and sharing: a writer holds the file exclusively and readers share it, by non-blocking
// flock() on the file, so an open that conflicts with another (in this process or another one)
// fails at once with Locked.
//
// Durability: changes are laid out in sectors that the last committed state does not use, and the
// header that makes them current is written last, after the data is on disk. A process killed at
// any moment leaves a file that opens with the state of the last completed commit. Direct mode
// commits when the root is released (and on every explicit commit, and when the last handle of the
// file goes); transacted mode keeps every change of the root and its storages until the root's
// commit, and revert drops them. Either way nothing reaches the file's committed state before a
// commit; the modes differ in what release does. A commit that fails before its header is written
// (a full disk) gives back the space it took and drops the changes, as a revert would: the file and
// the handles are left at the last committed state.
//
// Costs: looking an element up by name is logarithmic (each storage keeps an ordered index, built
// when it is first used); opening reads the header, the allocation table and the directory, never
// the streams. Writes are kept in memory and written out in long runs (at the latest when 16 MB
// have piled up, and at the commit); a commit rewrites only the table and directory sectors that
// changed, plus the sibling tree of each storage whose elements changed.
//
// Handles are cheap to copy and refer to one open file; a default-constructed handle is empty and
// every call on it fails harmlessly. Handles of one file must stay in one thread. Nothing here
// throws or shows a message: every failure is an error value naming the failed step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane8::cfb {

enum class Error {
  None,
  NotFound,      // no such file or element
  NotCompound,   // the file is not a compound file (wrong signature or header)
  Corrupt,       // a structure of the file is damaged (chain loop, link out of range, bad size)
  Locked,        // another open of the file conflicts with this one
  Exists,        // an element of that name is already there
  AccessDenied,  // a write through a read-only handle, or the file system refused
  InvalidName,   // empty, longer than 31 UTF-16 units, or holding '/', '\\', ':' or '!'
  Io,            // a read or write of the file failed
  Unsupported,   // a version or feature this engine does not write
  Reverted,      // the handle's element is gone (destroyed, or its transaction reverted)
};
const char* errorName(Error error);

enum class Access { Read, ReadWrite };

// How a storage or stream is opened. `transacted` applies to the root; a storage opened below it
// shares the root's transaction. `noSnapshot` is accepted for every mode: readers see the file as
// it was committed when they opened it, since writers exclude them anyway.
struct OpenMode {
  Access access = Access::Read;
  bool transacted = false;
  bool noSnapshot = false;
};

enum class EntryType : std::uint8_t { Storage = 1, Stream = 2, Root = 5 };

struct EntryStat {
  std::u16string name;
  EntryType type = EntryType::Stream;
  std::uint64_t size = 0;     // streams only
  std::uint64_t created = 0;  // FILETIME values of storages, 0 when unset
  std::uint64_t modified = 0;
  std::uint8_t clsid[16] = {};
};

template <typename T>
struct Result {
  T value{};
  Error error = Error::None;
  explicit operator bool() const { return error == Error::None; }
};

class Engine;  // the open file: header, allocation tables, directory, locks
struct EngineAccess;

class Stream {
 public:
  Stream() = default;
  bool isNull() const { return !engine_; }
  std::uint64_t size() const;
  // Reads up to `count` bytes at `offset`; the count read is the result's value (short at the end).
  // Corrupt when the stream's chain is damaged.
  Result<std::size_t> read(std::uint64_t offset, void* buffer, std::size_t count) const;
  // Reads the whole stream (Unsupported when it is larger than `limit`).
  Result<std::vector<std::uint8_t>> readAll(std::uint64_t limit = std::uint64_t(1) << 31) const;
  // Writes at `offset`, growing the stream as needed (a gap reads as zeros). Streams stay below
  // 2 GB (Unsupported beyond), as version 3 files require.
  Error write(std::uint64_t offset, const void* data, std::size_t count);
  Error setSize(std::uint64_t size);
  Error commit();  // streams have no transaction of their own: this only checks the handle
  void release() { engine_.reset(); }

 private:
  friend class Storage;
  friend class Engine;
  friend struct EngineAccess;
  std::shared_ptr<Engine> engine_;
  std::uint32_t entry_ = 0;
  std::uint64_t generation_ = 0;
  bool writable_ = false;
};

class Storage {
 public:
  Storage() = default;

  // The root storage of the compound file at `path`. open: NotFound when no file is there,
  // NotCompound when it is not a compound file. create: a new, empty version 3 file, replacing
  // any file of that name (read-only ones too); the new file is its owner's only (0600).
  static Result<Storage> open(const std::string& path, OpenMode mode);
  static Result<Storage> create(const std::string& path, OpenMode mode);

  bool isNull() const { return !engine_; }

  // NotFound also when the element is of the other kind; AccessDenied for ReadWrite below a
  // read-only handle. Names compare without regard to case ("abc" finds "ABC"), as the format
  // orders them.
  Result<Storage> openStorage(const std::u16string& name, OpenMode mode) const;
  Result<Stream> openStream(const std::u16string& name, OpenMode mode) const;
  // Exists if an element of that name (in any case) is there, InvalidName, AccessDenied through a
  // read-only handle. The new element's handle is writable whatever `mode` says.
  Result<Storage> createStorage(const std::u16string& name, OpenMode mode);
  Result<Stream> createStream(const std::u16string& name, OpenMode mode);

  // Look-ups by name take logarithmic time, whatever the number of elements.
  std::optional<EntryStat> stat(const std::u16string& name) const;
  EntryStat stat() const;  // of this storage
  std::vector<EntryStat> enumerate() const;

  // A storage goes with everything in it; its sectors are free for reuse after the next commit.
  // Handles of destroyed elements answer Reverted.
  Error destroyElement(const std::u16string& name);
  // Exists when another element has the new name; a change of case only is allowed.
  Error renameElement(const std::u16string& oldName, const std::u16string& newName);
  // Copies every element of this storage, deeply, into `target` (of this or another file, which
  // needs its own commit); elements already in the target of the same name are replaced.
  // AccessDenied when the target lies within this storage.
  Error copyTo(Storage& target) const;

  // On the root: makes every change since the last commit durable (transacted and direct mode).
  // When that fails (Io), the file keeps its last committed state and no more than its length,
  // and the changes are dropped. On a storage below the root: nothing of its own, the root's
  // commit carries it.
  Error commit();
  // On a transacted root: drops every change since the last commit; handles of elements that
  // were there at that commit keep working, the others answer Reverted. Direct mode, or below the
  // root: nothing.
  Error revert();
  // Releasing the root of a direct-mode file commits it; releasing a transacted root without
  // commit drops its changes. The file is closed (and unlocked) when the last handle goes.
  void release();

 private:
  friend class Engine;
  friend struct EngineAccess;
  std::shared_ptr<Engine> engine_;
  std::uint32_t entry_ = 0;
  std::uint64_t generation_ = 0;
  bool writable_ = false;
  bool root_ = false;
};

// What a walk over a whole compound file found.
struct StructureReport {
  std::size_t storages = 0;  // reached from the root, which is not counted
  std::size_t streams = 0;
  // Damaged links and chains: a sibling tree that links out of range or claims an element twice, a
  // chain that ends early, loops or runs out of the file, two chains (or a chain and the file's own
  // tables) on one sector, an element no storage reaches; with what opening the file noticed.
  std::size_t damage = 0;
  bool sound() const { return damage == 0; }
};

// Walks the file the handle belongs to as a reader reaching every element would: every storage's
// sibling tree, every stream's chain and the mini stream's. Only the tables and the directory are
// read, which opening has read already; no stream's bytes. Meant for a file as it was opened: a
// writer uses it before its first change, and the walk itself changes nothing on disk.
StructureReport checkStructure(const Storage& anyHandleOfTheFile);

// Moves the file at `path` to `asidePath` (replacing what was there) so that a new file can take
// its name, unless another open of it (in this process or another one) holds it: Locked then, and
// nothing moves. NotFound when no file is there.
Error setAside(const std::string& path, const std::string& asidePath);

// UTF-16 helpers for element names: the cache's names are ASCII keys.
std::u16string toName(const std::string& ascii);
std::string fromName(const std::u16string& name);  // UTF-8

}  // namespace corvane8::cfb
