// The handles (Storage, Stream) over the engine, and opening and creating files.

#include "platform/compound_file.h"

#include "platform/compound_file_engine.h"
#include "platform/compound_file_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane8::cfb {

using namespace format;

// Gives each error its enumerator's name, as cfbdump prints it; a value outside the enumeration
// gives "?".
const char* errorName(Error error) {
  switch (error) {
    case Error::None:
      return "None";
    case Error::NotFound:
      return "NotFound";
    case Error::NotCompound:
      return "NotCompound";
    case Error::Corrupt:
      return "Corrupt";
    case Error::Locked:
      return "Locked";
    case Error::Exists:
      return "Exists";
    case Error::AccessDenied:
      return "AccessDenied";
    case Error::InvalidName:
      return "InvalidName";
    case Error::Io:
      return "Io";
    case Error::Unsupported:
      return "Unsupported";
    case Error::Reverted:
      return "Reverted";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------

struct EngineAccess {
  // Makes the handle for entry 0, the root. Only this handle has root_ set, so only it commits,
  // reverts, and commits on release. Its writability follows the engine's.
  static Storage root(std::shared_ptr<Engine> engine) {
    Storage s;
    s.writable_ = engine->writable();
    s.generation_ = engine->serialOf(0);
    s.engine_ = std::move(engine);
    s.entry_ = 0;
    s.root_ = true;
    return s;
  }
  static Engine* engine(const Storage& s) { return s.engine_.get(); }
};

namespace {

// The engine is writable only for ReadWrite access. When loading fails, an empty handle comes back
// with the load's error, and the engine is dropped with it.
Result<Storage> openWith(std::unique_ptr<Backing> io, OpenMode mode) {
  auto engine =
      std::make_shared<Engine>(std::move(io), mode.access == Access::ReadWrite, mode.transacted);
  if (Error e = engine->load(); e != Error::None) return {{}, e};
  return {EngineAccess::root(std::move(engine)), Error::None};
}

// A created file is always writable, whatever access the mode asks for. The empty structure is
// committed at once, so the backing holds a complete file before any handle exists.
Result<Storage> createWith(std::unique_ptr<Backing> io, OpenMode mode) {
  auto engine = std::make_shared<Engine>(std::move(io), true, mode.transacted);
  engine->initEmpty();
  if (Error e = engine->commit(); e != Error::None) return {{}, e};
  return {EngineAccess::root(std::move(engine)), Error::None};
}

// ENOTDIR counts as not found, since a part of the path is not a folder. A folder given as the
// file is NotCompound. Any other errno is Io.
Error errnoError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return Error::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::AccessDenied;
    case EISDIR:
      return Error::NotCompound;
    default:
      return Error::Io;
  }
}

// A lock that fails at once when another open of the file holds a conflicting one.
Error lockFile(int fd, bool exclusive) {
  // With LOCK_NB a conflicting lock gives Locked at once instead of waiting. A call interrupted by
  // a signal is tried again.
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Error::Locked : Error::Io;
  }
  return Error::None;
}

}  // namespace

// Read-only opens take a shared lock and read-write opens an exclusive one. Any number of readers
// may share a file, but a writer has it alone.
Result<Storage> Storage::open(const std::string& path, OpenMode mode) {
  const bool write = mode.access == Access::ReadWrite;
  const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return {{}, errnoError(errno)};
  struct stat st {};
  // A folder or device given by name is refused as NotCompound before a byte is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, Error::NotCompound};
  }
  if (Error e = lockFile(fd, write); e != Error::None) {
    ::close(fd);
    return {{}, e};
  }
  return openWith(fileBacking(fd), mode);
}

// Files this engine makes are readable and writable by their owner only.
constexpr mode_t kNewFileMode = 0600;

Result<Storage> Storage::create(const std::string& path, OpenMode mode) {
  // The old file stays locked by us until the new one has taken its name, so nobody who holds it
  // open is overwritten, and the new file appears whole or not at all.
  int oldFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (oldFd >= 0) {
    if (Error e = lockFile(oldFd, true); e != Error::None) {
      ::close(oldFd);
      return {{}, e};
    }
  }
  // The counter is shared by every call in the process. With the process id it makes names such as
  // "a.cfb.tmp1234-1". O_EXCL with up to 16 tries steps past names that already exist.
  static std::uint64_t counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path;
    temp += ".tmp";
    temp += std::to_string(::getpid());
    temp += '-';
    temp += std::to_string(++counter);
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    // Any failure other than an existing name ends the tries at once.
    if (fd < 0 && errno != EEXIST) break;
  }
  // The file is its owner's alone (a thumbnail cache shows what pictures one has), whatever the
  // umask; the temporary is that from its first byte.
  if (fd >= 0) (void)::fchmod(fd, kNewFileMode);
  // errno here is still the one from the last failed open.
  if (fd < 0) {
    const Error e = errnoError(errno);
    if (oldFd >= 0) ::close(oldFd);
    return {{}, e};
  }
  // The lock stays with the descriptor, so once the rename is done the file under its final name
  // is already held exclusively.
  if (Error e = lockFile(fd, true); e != Error::None) {
    ::close(fd);
    ::unlink(temp.c_str());
    if (oldFd >= 0) ::close(oldFd);
    return {{}, e};
  }
  auto result = createWith(fileBacking(fd), mode);
  if (result && oldFd < 0) {
    // There was no file: one made meanwhile by another process (two programs starting on an empty
    // cache folder) is theirs and in use, and is not replaced under them.
    int moved = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) {  // a file system without it: a hard link does the same
      // link fails with EEXIST when the name is taken, keeping the no-replace rule. On success the
      // temporary name is removed, leaving the single name.
      moved = ::link(temp.c_str(), path.c_str());
      if (moved == 0) ::unlink(temp.c_str());
    }
    // A name taken meanwhile is reported as Locked, the same as a file held by another open.
    if (moved != 0) result = {{}, errno == EEXIST ? Error::Locked : errnoError(errno)};
  } else if (result && ::rename(temp.c_str(), path.c_str()) != 0) {
    // With an old file present, the rename replaces it in one step while that old file is still
    // locked by us.
    result = {{}, errnoError(errno)};
  }
  // Only failures remove the temporary; on success it has become `path`.
  if (!result) ::unlink(temp.c_str());
  // The old file's lock is released only now, after the new file holds the name.
  if (oldFd >= 0) ::close(oldFd);
  return result;
}

// Moves a file to another name only when no other open holds a lock on it, since the exclusive
// lock fails with Locked while any lock is held.
Error setAside(const std::string& path, const std::string& asidePath) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errnoError(errno);
  Error result = lockFile(fd, true);
  // The name may have been given to another file between the open and the lock: only the file
  // that was locked is moved.
  struct stat held {
  }, named{};
  // The device and inode of the locked descriptor must match what the name points to now; any
  // mismatch or stat failure is reported as Locked.
  if (result == Error::None && (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
                                held.st_dev != named.st_dev || held.st_ino != named.st_ino))
    result = Error::Locked;
  if (result == Error::None && ::rename(path.c_str(), asidePath.c_str()) != 0)
    result = errnoError(errno);
  ::close(fd);
  return result;
}

Result<Storage> openInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode) {
  return openWith(memoryBacking(std::move(file)), mode);
}

// Creating in memory discards whatever bytes the memory file held before.
Result<Storage> createInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode) {
  file->bytes.clear();
  return createWith(memoryBacking(std::move(file)), mode);
}

// An empty handle has no engine and reports no damage.
std::size_t damageCount(const Storage& handle) {
  const Engine* engine = EngineAccess::engine(handle);
  return engine ? engine->damage() : 0;
}

StructureReport checkStructure(const Storage& handle) {
  Engine* engine = EngineAccess::engine(handle);
  return engine ? engine->checkStructure() : StructureReport{};
}

// ---- Storage ----

#define CFB_CHECK_HANDLE(error_value)                                                              \
  do {                                                                                             \
    if (!engine_) return error_value(Error::Reverted);                                             \
    if (Error e_ = engine_->check(entry_, generation_); e_ != Error::None) return error_value(e_); \
  } while (0)

namespace {
constexpr std::size_t kCopyChunk = 64 * 1024;  // the piece size of copies between streams
// These turn an error into the failure value a method returns, for CFB_CHECK_HANDLE: `fail` gives
// an empty Result of the method's type, and `plain` gives the Error itself.
template <typename T>
Result<T> fail(Error e) {
  return {{}, e};
}
Error plain(Error e) { return e; }
}  // namespace

// A read-write child can be opened only through a writable handle. A name that exists but is a
// stream is NotFound. The new handle shares the engine and records the child's serial, which every
// later call passes to the engine's check.
Result<Storage> Storage::openStorage(const std::u16string& name, OpenMode mode) const {
  CFB_CHECK_HANDLE(fail<Storage>);
  if (mode.access == Access::ReadWrite && !writable_) return fail<Storage>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->find(entry_, name, id); e != Error::None) return fail<Storage>(e);
  if (engine_->node(id).type != kTypeStorage) return fail<Storage>(Error::NotFound);
  Storage s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = mode.access == Access::ReadWrite;
  return {s, Error::None};
}

// Writing needs a writable parent; `mode` plays no part. Whatever addNode refuses is returned
// unchanged.
Result<Storage> Storage::createStorage(const std::u16string& name, OpenMode mode) {
  CFB_CHECK_HANDLE(fail<Storage>);
  if (!writable_) return fail<Storage>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->addNode(entry_, name, kTypeStorage, id); e != Error::None)
    return fail<Storage>(e);
  Storage s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = true;  // what one creates one may fill, whatever the mode says
  (void)mode;
  return {s, Error::None};
}

Result<Stream> Storage::openStream(const std::u16string& name, OpenMode mode) const {
  CFB_CHECK_HANDLE(fail<Stream>);
  if (mode.access == Access::ReadWrite && !writable_) return fail<Stream>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->find(entry_, name, id); e != Error::None) return fail<Stream>(e);
  if (engine_->node(id).type != kTypeStream) return fail<Stream>(Error::NotFound);
  Stream s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = mode.access == Access::ReadWrite;
  return {s, Error::None};
}

Result<Stream> Storage::createStream(const std::u16string& name, OpenMode mode) {
  CFB_CHECK_HANDLE(fail<Stream>);
  if (!writable_) return fail<Stream>(Error::AccessDenied);
  std::uint32_t id;
  if (Error e = engine_->addNode(entry_, name, kTypeStream, id); e != Error::None)
    return fail<Stream>(e);
  Stream s;
  s.engine_ = engine_;
  s.entry_ = id;
  s.generation_ = engine_->serialOf(id);
  s.writable_ = true;
  (void)mode;
  return {s, Error::None};
}

// Unlike the methods above, stat and enumerate report an empty or failing handle as nothing found
// rather than as an error.
std::optional<EntryStat> Storage::stat(const std::u16string& name) const {
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return std::nullopt;
  std::uint32_t id;
  if (engine_->find(entry_, name, id) != Error::None) return std::nullopt;
  return engine_->statOf(id);
}

EntryStat Storage::stat() const {
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return {};
  return engine_->statOf(entry_);
}

// The children come in the order the engine lists them, which cfbdump keeps.
std::vector<EntryStat> Storage::enumerate() const {
  std::vector<EntryStat> out;
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return out;
  std::vector<std::uint32_t> ids;
  if (engine_->listChildren(entry_, ids) != Error::None) return out;
  out.reserve(ids.size());
  for (std::uint32_t id : ids) out.push_back(engine_->statOf(id));
  return out;
}

Error Storage::destroyElement(const std::u16string& name) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->destroy(entry_, name);
}

Error Storage::renameElement(const std::u16string& oldName, const std::u16string& newName) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->rename(entry_, oldName, newName);
}

// Copies every child of this storage into `target`, replacing entries of the same name there,
// within one engine or across two. Both the target handle and its engine must be writable.
Error Storage::copyTo(Storage& target) const {
  CFB_CHECK_HANDLE(plain);
  if (!target.engine_) return Error::Reverted;
  if (Error e = target.engine_->check(target.entry_, target.generation_); e != Error::None)
    return e;
  if (!target.writable_ || !target.engine_->writable()) return Error::AccessDenied;
  Engine& from = *engine_;
  Engine& to = *target.engine_;
  // Copying a storage into itself or below itself would never end.
  if (&from == &to && from.isWithin(target.entry_, entry_)) return Error::AccessDenied;

  struct Job {
    std::uint32_t source;
    std::uint32_t targetParent;
  };
  std::vector<Job> jobs;
  std::vector<std::uint32_t> ids;
  if (Error e = from.listChildren(entry_, ids); e != Error::None) return e;
  // A same-named entry in the target is destroyed first. If it contains this storage in the same
  // engine, destroying it would remove the source, so the copy is refused instead.
  for (std::uint32_t id : ids) {
    const std::u16string name = from.node(id).name;
    std::uint32_t existing;
    if (to.find(target.entry_, name, existing) == Error::None) {
      if (&from == &to && from.isWithin(entry_, existing)) return Error::AccessDenied;
      if (Error e = to.destroy(target.entry_, name); e != Error::None) return e;
    }
    jobs.push_back({id, target.entry_});
  }
  std::vector<std::uint8_t> buffer;
  // The tree is walked with an explicit stack. `ids` can be reused for each listing because its
  // previous contents were already pushed as jobs.
  while (!jobs.empty()) {
    const Job job = jobs.back();
    jobs.pop_back();
    const std::u16string name = from.node(job.source).name;
    const std::uint8_t type = from.node(job.source).type;
    std::uint32_t made;
    if (Error e = to.addNode(job.targetParent, name, type, made); e != Error::None) return e;
    to.copyMetadata(made, from.node(job.source));
    if (from.node(job.source).type == kTypeStorage) {
      if (Error e = from.listChildren(job.source, ids); e != Error::None) return e;
      for (std::uint32_t id : ids) jobs.push_back({id, made});
      continue;
    }
    const std::uint64_t size = from.node(job.source).size;
    // Streams are copied in 64 KiB pieces: a 150,000-byte stream takes pieces of 65,536, 65,536
    // and 18,928.
    for (std::uint64_t at = 0; at < size;) {
      buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - at)));
      std::size_t got = 0;
      if (Error e = from.readStream(job.source, at, buffer.data(), buffer.size(), got);
          e != Error::None)
        return e;
      // A read that returns nothing before the recorded size is reached counts as Corrupt, so a
      // short chain cannot keep the loop going.
      if (got == 0) return Error::Corrupt;
      if (Error e = to.writeStream(made, at, buffer.data(), got); e != Error::None) return e;
      at += got;
    }
  }
  // An error partway through returns at once, leaving whatever was already copied in the target.
  return Error::None;
}

Error Storage::commit() {
  CFB_CHECK_HANDLE(plain);
  // Only the root commits; on a child handle commit checks the handle and does nothing more.
  return root_ ? engine_->commit() : Error::None;
}

Error Storage::revert() {
  CFB_CHECK_HANDLE(plain);
  // Revert acts only on a transacted root; everywhere else it succeeds without doing anything.
  if (!root_ || !engine_->transacted()) return Error::None;
  return engine_->revert();
}

void Storage::release() {
  // A writable root in direct mode commits as it lets go of the engine, and any commit error is
  // dropped. Every other handle only gives up its share of the engine.
  if (engine_ && root_ && engine_->writable() && !engine_->transacted()) (void)engine_->commit();
  engine_.reset();
}

// ---- Stream ----

std::uint64_t Stream::size() const {
  // An empty or failing handle reports size 0 instead of an error.
  if (!engine_ || engine_->check(entry_, generation_) != Error::None) return 0;
  return engine_->node(entry_).size;
}

Result<std::size_t> Stream::read(std::uint64_t offset, void* buffer, std::size_t count) const {
  CFB_CHECK_HANDLE(fail<std::size_t>);
  std::size_t got = 0;
  // The count comes back together with the engine's error, so a partial read can arrive with a
  // failure.
  const Error e = engine_->readStream(entry_, offset, buffer, count, got);
  return {got, e};
}

Result<std::vector<std::uint8_t>> Stream::readAll(std::uint64_t limit) const {
  CFB_CHECK_HANDLE(fail<std::vector<std::uint8_t>>);
  // The chain is followed before anything is allocated: a size the file cannot hold is refused.
  std::size_t none = 0;
  if (Error e = engine_->readStream(entry_, 0, nullptr, 0, none); e != Error::None)
    return fail<std::vector<std::uint8_t>>(e);
  const std::uint64_t size = engine_->node(entry_).size;
  // The size is read after the chain check. A size above `limit` is Unsupported, so the caller
  // bounds the allocation.
  if (size > limit) return fail<std::vector<std::uint8_t>>(Error::Unsupported);
  Result<std::vector<std::uint8_t>> result;
  result.value.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  result.error = engine_->readStream(entry_, 0, result.value.data(), result.value.size(), got);
  // Shrunk to the bytes actually read, so a failed read returns what came before the failure along
  // with the error.
  result.value.resize(got);
  return result;
}

Error Stream::write(std::uint64_t offset, const void* data, std::size_t count) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->writeStream(entry_, offset, data, count);
}

Error Stream::setSize(std::uint64_t size) {
  CFB_CHECK_HANDLE(plain);
  if (!writable_) return Error::AccessDenied;
  return engine_->setStreamSize(entry_, size);
}

Error Stream::commit() {
  // Nothing is written here; changes reach the file when the root commits.
  CFB_CHECK_HANDLE(plain);
  return Error::None;
}

#undef CFB_CHECK_HANDLE

// ---- Names ----

std::u16string toName(const std::string& text) {
  // Decodes UTF-8 to UTF-16 without validating it. The lead byte alone sets the length (0xF0 and
  // up four, 0xE0 three, 0xC0 two), continuation bytes are not checked, and a stray byte becomes a
  // unit of its own value. For "€", E2 gives length 3 and 2, then 0x82 and 0x2C build 0x20AC.
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) len = 1;  // a cut-off sequence: its bytes stand for themselves
    std::uint32_t cp = len == 1 ? c : (c & (0x7Fu >> len));
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
    // and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Encodes UTF-16 as UTF-8. A high surrogate followed by a low one becomes one four-byte sequence.
// An unpaired surrogate is written as a three-byte sequence of its own value, which toName turns
// back into the same unit.
std::string fromName(const std::u16string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t cp = name[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace corvane8::cfb
