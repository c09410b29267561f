// cfbdump: looks into a compound file.
//
//   cfbdump FILE                 every storage and stream, one a line: type, size, path
//   cfbdump FILE STREAM-PATH     the bytes of one stream ("folder/-1691045354") on standard output
//
// Exit status: 0 done, 1 the file or the stream could not be read (the error on standard error),
// 2 wrong arguments.

#include "platform/compound_file.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace corvane8::cfb;

namespace {

int fail(const std::string& what, Error e) {
  std::fprintf(stderr, "cfbdump: %s: %s\n", what.c_str(), errorName(e));
  return 1;
}

int list(const Storage& root) {
  struct Item {
    Storage storage;
    std::string path;
  };
  std::vector<Item> stack{{root, ""}};
  std::size_t storages = 0, streams = 0;
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    std::vector<Item> below;
    for (const EntryStat& st : item.storage.enumerate()) {
      const std::string path = item.path + "/" + fromName(st.name);
      if (st.type == EntryType::Stream) {
        std::printf("stream  %12llu  %s\n", static_cast<unsigned long long>(st.size), path.c_str());
        ++streams;
        continue;
      }
      std::printf("storage %12s  %s/\n", "-", path.c_str());
      ++storages;
      auto sub = item.storage.openStorage(st.name, OpenMode{});
      if (!sub) return fail(path, sub.error);
      below.push_back({sub.value, path});
    }
    // Depth first, in each storage's own order.
    stack.insert(stack.end(), below.rbegin(), below.rend());
  }
  std::printf("%zu storages, %zu streams", storages, streams);
  // The whole file is checked, the chains of streams too, not only what the listing reached.
  if (const std::size_t damage = checkStructure(root).damage)
    std::printf(", %zu damaged links or chains", damage);
  std::printf("\n");
  return 0;
}

int cat(const Storage& root, const std::string& path) {
  Storage at = root;
  std::size_t from = 0;
  while (from < path.size() && path[from] == '/') ++from;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::u16string name =
        toName(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) {
      auto stream = at.openStream(name, OpenMode{});
      if (!stream) return fail(path, stream.error);
      std::vector<unsigned char> buffer(1 << 16);
      for (std::uint64_t offset = 0; offset < stream.value.size();) {
        auto got = stream.value.read(offset, buffer.data(), buffer.size());
        if (!got) return fail(path, got.error);
        if (got.value == 0) break;
        std::fwrite(buffer.data(), 1, got.value, stdout);
        offset += got.value;
      }
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    auto sub = at.openStorage(name, OpenMode{});
    if (!sub) return fail(path, sub.error);
    at = sub.value;
    from = slash + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: cfbdump FILE [STREAM-PATH]\n");
    return 2;
  }
  auto root = Storage::open(argv[1], OpenMode{});
  if (!root) return fail(argv[1], root.error);
  return argc == 2 ? list(root.value) : cat(root.value, argv[2]);
}
