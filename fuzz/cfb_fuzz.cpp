// The compound file reader against arbitrary bytes, through the in-memory path: whatever opens is
// checked as a whole and walked, every stream is read, and then the same bytes are changed and
// committed, after which the result must open again (a commit never writes a file it cannot read
// back).

#include "platform/compound_file.h"
#include "platform/compound_file_engine.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace corvane8::cfb;

namespace {

constexpr std::size_t kMaxElements = 2000;

void walk(const Storage& root) {
  std::vector<Storage> stack{root};
  std::vector<std::uint8_t> buffer(4096);
  std::size_t seen = 0;
  while (!stack.empty() && seen < kMaxElements) {
    const Storage storage = stack.back();
    stack.pop_back();
    for (const EntryStat& st : storage.enumerate()) {
      if (++seen > kMaxElements) break;
      (void)storage.stat(st.name);
      if (st.type == EntryType::Storage) {
        if (auto sub = storage.openStorage(st.name, OpenMode{})) stack.push_back(sub.value);
        continue;
      }
      auto stream = storage.openStream(st.name, OpenMode{});
      if (!stream) continue;
      (void)stream.value.readAll(std::uint64_t(1) << 24);
      (void)stream.value.read(st.size / 2, buffer.data(), buffer.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<MemoryFile>();
  file->bytes.assign(data, data + size);
  file->maxBytes = std::size_t(32) << 20;
  if (auto root = openInMemory(file, OpenMode{})) {
    (void)checkStructure(root.value);  // the whole file, before the walk reads any stream
    walk(root.value);
  }

  auto root = openInMemory(file, OpenMode{Access::ReadWrite, true, false});
  if (!root) return 0;
  // A writer's check changes nothing: the file is committed below only with the changes made there.
  (void)checkStructure(root.value);
  Storage& r = root.value;
  const auto entries = r.enumerate();
  if (!entries.empty()) {
    const EntryStat& first = entries.front();
    if (first.type == EntryType::Stream) {
      if (auto s = r.openStream(first.name, OpenMode{Access::ReadWrite, false, false})) {
        (void)s.value.write(first.size / 3, data, size < 5000 ? size : 5000);
        (void)s.value.setSize(first.size / 2);
      }
    } else if (auto sub = r.openStorage(first.name, OpenMode{Access::ReadWrite, false, false})) {
      if (auto made = r.createStorage(u"copy", OpenMode{Access::ReadWrite, false, false}))
        (void)sub.value.copyTo(made.value);
    }
    (void)r.renameElement(entries.back().name, u"renamed");
    if (entries.size() > 2) (void)r.destroyElement(entries[1].name);
  }
  if (auto s = r.createStream(u"new", OpenMode{Access::ReadWrite, false, false}))
    (void)s.value.write(0, data, size < 4500 ? size : 4500);
  const bool committed = r.commit() == Error::None;
  r.release();
  if (committed) {
    auto again = openInMemory(file, OpenMode{});
    if (!again) std::abort();
    walk(again.value);
  }
  return 0;
}
