/*
 * Two backings sit behind the Backing interface. One is a descriptor-backed file that loops pread
 * and pwrite until every byte has moved, retrying on EINTR. The other is an in-memory one over a
 * shared MemoryFile, with a byte cap and a budget of writes, so that a full disk or a failing
 * device can be played out. The two factories hand them out as unique_ptr, and FileBacking owns
 * its descriptor.
 */
#include "platform/compound_file_backing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane8::cfb {

namespace {

class FileBacking final : public Backing {
 public:
  explicit FileBacking(int fd) : fd_(fd) {}
  ~FileBacking() override { ::close(fd_); }  // also drops the flock

  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // At end of file the rest of the buffer is zero-filled, so a read past the end still
      // succeeds.
      if (got == 0) {
        std::memset(out, 0, n);
        return true;
      }
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    const auto* in = static_cast<const std::uint8_t*>(data);
    // pwrite may write fewer bytes than asked, so the loop advances and continues with the
    // remainder.
    while (n > 0) {
      const ssize_t put = ::pwrite(fd_, in, n, static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      in += put;
      offset += static_cast<std::uint64_t>(put);
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }
  std::uint64_t size() override {
    struct stat st {};
    // A failed fstat reports size 0.
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  bool sync() override { return ::fdatasync(fd_) == 0; }
  bool truncate(std::uint64_t size) override {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

 private:
  int fd_;
};

class MemoryBacking final : public Backing {
 public:
  explicit MemoryBacking(std::shared_ptr<MemoryFile> file) : file_(std::move(file)) {}

  // Never fails. For example, with 10 bytes held, offset 8 and n 5, two bytes are copied and three
  // zeros follow.
  bool read(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto& b = file_->bytes;
    std::size_t have = 0;
    if (offset < b.size()) {
      have = static_cast<std::size_t>(std::min<std::uint64_t>(n, b.size() - offset));
      std::memcpy(out, b.data() + offset, have);
    }
    std::memset(out + have, 0, n - have);
    return true;
  }
  bool write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (!spend()) return false;
    auto& b = file_->bytes;
    // With maxBytes 100, offset 90 and n 20, bytes 90..99 are written, the vector grows to 100,
    // and false is returned.
    if (offset + n > file_->maxBytes) {
      // As a disk that fills up: what fits is written, then the write fails.
      if (offset < file_->maxBytes) {
        const std::size_t fits = static_cast<std::size_t>(file_->maxBytes - offset);
        if (b.size() < file_->maxBytes) b.resize(file_->maxBytes);
        std::memcpy(b.data() + offset, data, fits);
      }
      return false;
    }
    if (b.size() < offset + n) b.resize(offset + n);
    std::memcpy(b.data() + offset, data, n);
    return true;
  }
  std::uint64_t size() override { return file_->bytes.size(); }
  // Sync fails once the write budget is spent, like a device that stopped taking writes.
  bool sync() override { return file_->writesLeft != 0; }
  bool truncate(std::uint64_t size) override {
    // Truncation uses up budget like a write, and cannot grow past the cap.
    if (!spend() || size > file_->maxBytes) return false;
    file_->bytes.resize(size);
    return true;
  }

 private:
  // A negative writesLeft is never decremented, so it means no limit; zero refuses every write.
  bool spend() {
    if (file_->writesLeft == 0) return false;
    if (file_->writesLeft > 0) --file_->writesLeft;
    return true;
  }
  std::shared_ptr<MemoryFile> file_;
};

}  // namespace

std::unique_ptr<Backing> fileBacking(int fd) { return std::make_unique<FileBacking>(fd); }

std::unique_ptr<Backing> memoryBacking(std::shared_ptr<MemoryFile> file) {
  return std::make_unique<MemoryBacking>(std::move(file));
}

}  // namespace corvane8::cfb
