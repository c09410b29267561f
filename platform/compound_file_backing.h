#pragma once
// Where a compound file's bytes live: a locked file descriptor, or memory for tests and the fuzzer.

#include "platform/compound_file_engine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvane8::cfb {

class Backing {
 public:
  virtual ~Backing() = default;
  // Reads `n` bytes at `offset`; bytes beyond the end read as zero.
  virtual bool read(std::uint64_t offset, void* buffer, std::size_t n) = 0;
  virtual bool write(std::uint64_t offset, const void* data, std::size_t n) = 0;
  virtual std::uint64_t size() = 0;
  virtual bool sync() = 0;
  virtual bool truncate(std::uint64_t size) = 0;
};

// Takes over `fd` (and the lock on it): closed with the backing.
std::unique_ptr<Backing> fileBacking(int fd);
std::unique_ptr<Backing> memoryBacking(std::shared_ptr<MemoryFile> file);

}  // namespace corvane8::cfb
