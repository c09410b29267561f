#pragma once
// Internals of the compound file engine that tests, tools and the fuzzer reach for: a compound file
// held in memory instead of on disk, with a budget of writes after which every write fails, which
// is how the tests stop a commit at each of its steps.

#include "platform/compound_file.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane8::cfb {

struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  // Writes and truncations still allowed; each uses one. Negative: no limit. At zero every further
  // write fails with Io, as if the process had died before it.
  long writesLeft = -1;
  // Bytes beyond this size are refused (Io), as by a full disk: a write that crosses it puts in
  // what fits and fails. No file can make the engine grow a buffer without bound.
  std::size_t maxBytes = std::size_t(1) << 30;
};

// No locks and no durability apply; a commit writes into `file->bytes`.
Result<Storage> openInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode);
Result<Storage> createInMemory(std::shared_ptr<MemoryFile> file, OpenMode mode);

// What the engine noticed while reading the parts of the file reached so far: links that were
// skipped, chains that ended early. Zero for a sound file.
std::size_t damageCount(const Storage& anyHandleOfTheFile);

}  // namespace corvane8::cfb
