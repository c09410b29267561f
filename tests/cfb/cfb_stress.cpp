// Helper of the compound file's interoperability and crash tests.
//
//   cfb_stress make-interop FILE   writes a file with everything other readers must cope with and
//                                  prints its manifest: "S\tpath" per storage and
//                                  "F\tpath\tsize\tcrc32" per stream
//   cfb_stress manifest FILE       prints the same manifest of any compound file, as we read it
//   cfb_stress crash-init FILE     a file in state 0
//   cfb_stress crash-check FILE    prints "state N" if the file holds exactly state N, else fails
//   cfb_stress crash-child FILE    checks the file as crash-check does, prints "ready", then moves it
//                                  from state N to N+1 and commits, forever, printing each N+1 once
//                                  it is committed (killed by the test at any moment)
//
// State N is a pure function of N: commit n changes a few of 24 slots in storage "d" (writes,
// partial overwrites, renames, deletions, streams on either side of the mini stream cutoff), every
// sixth commit replaces storage "x" by a deep copy of "d", and the root's stream "state" holds n.

#include "platform/compound_file.h"
#include "platform/compound_file_engine.h"
#include "tests/cfb/cfb_fsck.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace corvane8::cfb;

namespace {

const OpenMode kRead{};
const OpenMode kWrite{Access::ReadWrite, false, false};
const OpenMode kWriteTransacted{Access::ReadWrite, true, false};

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<std::uint8_t>(x);
  }
  return b;
}

std::uint32_t crc32(const Bytes& b) {
  static std::uint32_t table[256];
  if (!table[1]) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t v : b) crc = table[(crc ^ v) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

[[noreturn]] void die(const std::string& what, Error e = Error::None) {
  std::fprintf(stderr, "cfb_stress: %s%s%s\n", what.c_str(), e == Error::None ? "" : ": ",
               e == Error::None ? "" : errorName(e));
  std::exit(1);
}

template <typename T>
T must(Result<T> r, const std::string& what) {
  if (!r) die(what, r.error);
  return r.value;
}

void must(Error e, const std::string& what) {
  if (e != Error::None) die(what, e);
}

void put(Storage& s, const std::string& name, const Bytes& b) {
  Stream st = must(s.createStream(toName(name), kWrite), "create " + name);
  must(st.write(0, b.data(), b.size()), "write " + name);
}

// Every element below `root`: path -> content, "<storage>" for storages.
std::map<std::string, std::string> describe(const Storage& root) {
  std::map<std::string, std::string> out;
  std::vector<std::pair<Storage, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    auto [storage, path] = stack.back();
    stack.pop_back();
    for (const EntryStat& st : storage.enumerate()) {
      const std::string p = path + "/" + fromName(st.name);
      if (st.type == EntryType::Storage) {
        out[p] = "<storage>";
        stack.push_back({must(storage.openStorage(st.name, kRead), "open " + p), p});
      } else {
        const Bytes b =
            must(must(storage.openStream(st.name, kRead), "open " + p).readAll(), "read " + p);
        if (b.size() != st.size) die("size of " + p);
        out[p] = std::string(b.begin(), b.end());
      }
    }
  }
  return out;
}

void printManifest(const Storage& root) {
  for (const auto& [path, content] : describe(root)) {
    if (content == "<storage>") {
      std::printf("S\t%s\n", path.c_str());
    } else {
      std::printf("F\t%s\t%zu\t%08" PRIx32 "\n", path.c_str(), content.size(),
                  crc32(Bytes(content.begin(), content.end())));
    }
  }
}

// ---- Interoperability ----

std::string key(std::uint32_t i) {
  return std::to_string(static_cast<std::int32_t>(i * 2654435761u));
}

void makeInterop(const std::string& path) {
  {
    Storage root = must(Storage::create(path, kWrite), "create");
    // More than 109 FAT sectors: the DIFAT is in use.
    Storage big = must(root.createStorage(u"big", kWrite), "big");
    for (std::uint32_t i = 0; i < 1200; ++i) put(big, key(i), pattern(4096 + (i * 37) % 5000, i));
    // Many small entries in one storage: all in the mini stream.
    Storage many = must(root.createStorage(u"many", kWrite), "many");
    for (std::uint32_t i = 0; i < 10000; ++i)
      put(many, key(i), pattern(16 + (i * 131) % 3000, i + 7));
    // Nesting, an empty stream, both kinds of stream at each level.
    Storage at = root;
    for (const char* name : {"a", "b", "c", "d"}) {
      at = must(at.createStorage(toName(name), kWrite), name);
      put(at, "mini", pattern(100, 1));
      put(at, "regular", pattern(10000, 2));
      put(at, "empty", {});
    }
    put(root, "Index", pattern(3000, 3));
    must(root.commit(), "commit");
  }
  {
    // A second session: renames and deletions, in direct mode (the release commits).
    Storage root = must(Storage::open(path, kWrite), "reopen");
    Storage many = must(root.openStorage(u"many", kWrite), "many");
    for (std::uint32_t i = 0; i < 1000; i += 2) {
      std::u16string renamed = toName(key(i));
      renamed.insert(renamed.begin(), u'r');  // GCC 12 misreads "r" + key(i) at -O2 (-Wrestrict)
      must(many.renameElement(toName(key(i)), renamed), "rename");
      must(many.destroyElement(toName(key(i + 1))), "destroy");
    }
    Storage big = must(root.openStorage(u"big", kWrite), "big");
    for (std::uint32_t i = 0; i < 1200; i += 3)
      must(big.destroyElement(toName(key(i))), "destroy big");
    must(root.renameElement(u"a", u"a2"), "rename a");
    Stream index = must(root.openStream(u"Index", kWrite), "Index");
    const Bytes more = pattern(5000, 4);
    must(index.write(1000, more.data(), more.size()), "grow Index");
    root.release();
  }
  printManifest(must(Storage::open(path, kRead), "open"));
}

// ---- Crash ----

constexpr std::uint32_t kSlots = 24;

struct Slot {
  std::string name;
  Bytes content;
};

struct Model {
  std::uint64_t n = 0;
  std::map<std::uint32_t, Slot> d;   // present slots
  std::map<std::uint32_t, Slot> xy;  // the last copy of d
  bool hasX = false;
};

enum class Op { Rewrite, Rename, Delete, Replace, Patch };

struct Change {
  std::uint32_t slot;
  Op op;
};

std::vector<Change> changesOf(std::uint64_t n) {
  std::vector<Change> out;
  for (std::uint64_t i : {n % kSlots, (n * 5 + 1) % kSlots, (n * 11 + 7) % kSlots}) {
    bool seen = false;
    for (const Change& c : out) seen = seen || c.slot == i;
    if (!seen)
      out.push_back({static_cast<std::uint32_t>(i), static_cast<Op>((n / kSlots + i + n) % 5)});
  }
  return out;
}

std::size_t sizeFor(std::uint64_t n, std::uint32_t i) {
  return ((n * 7919 + i * 104729) % 12000) + (n % 3 ? 1 : 0);
}
std::string nameFor(std::uint64_t n, std::uint32_t i) {
  return "s" + std::to_string(i) + "_" + std::to_string(n);
}

// Applies commit n to the model and, when given, to the file; the file is in the model's state.
void step(Model& m, Storage* root) {
  const std::uint64_t n = ++m.n;
  std::optional<Storage> d;
  if (root) d = must(root->openStorage(u"d", kWrite), "d");
  for (const Change& c : changesOf(n)) {
    auto it = m.d.find(c.slot);
    const auto seed = static_cast<std::uint32_t>(n * 100 + c.slot);
    const Bytes fresh = pattern(sizeFor(n, c.slot), seed);
    if (it == m.d.end()) {  // every change creates a missing slot
      m.d[c.slot] = {nameFor(n, c.slot), fresh};
      if (d) put(*d, nameFor(n, c.slot), fresh);
      continue;
    }
    Slot& s = it->second;
    switch (c.op) {
      case Op::Rewrite: {
        s.content = fresh;
        if (d) {
          Stream st = must(d->openStream(toName(s.name), kWrite), "open " + s.name);
          must(st.write(0, fresh.data(), fresh.size()), "rewrite");
          must(st.setSize(fresh.size()), "set size");
        }
        break;
      }
      case Op::Rename:
        if (d) must(d->renameElement(toName(s.name), toName(nameFor(n, c.slot))), "rename");
        s.name = nameFor(n, c.slot);
        break;
      case Op::Delete:
        if (d) must(d->destroyElement(toName(s.name)), "destroy");
        m.d.erase(it);
        break;
      case Op::Replace:
        if (d) {
          must(d->destroyElement(toName(s.name)), "destroy");
          put(*d, nameFor(n, c.slot), fresh);
        }
        s = {nameFor(n, c.slot), fresh};
        break;
      case Op::Patch: {
        const std::size_t at = s.content.size() / 3;
        const Bytes patch = pattern(1 + sizeFor(n, c.slot) % 3000, seed);
        if (s.content.size() < at + patch.size()) s.content.resize(at + patch.size(), 0);
        std::copy(patch.begin(), patch.end(), s.content.begin() + static_cast<std::ptrdiff_t>(at));
        if (d) {
          Stream st = must(d->openStream(toName(s.name), kWrite), "open " + s.name);
          must(st.write(at, patch.data(), patch.size()), "patch");
        }
        break;
      }
    }
  }
  if (n % 6 == 0) {
    m.xy = m.d;
    m.hasX = true;
    if (root) {
      if (root->stat(u"x")) must(root->destroyElement(u"x"), "destroy x");
      Storage y =
          must(must(root->createStorage(u"x", kWrite), "x").createStorage(u"y", kWrite), "y");
      must(d->copyTo(y), "copy");
    }
  }
  if (root) {
    Stream st = must(root->openStream(u"state", kWrite), "state");
    must(st.write(0, &n, sizeof n), "state");
  }
}

std::map<std::string, std::string> expected(const Model& m) {
  std::map<std::string, std::string> out;
  const Bytes state(reinterpret_cast<const std::uint8_t*>(&m.n),
                    reinterpret_cast<const std::uint8_t*>(&m.n) + 8);
  out["/state"] = std::string(state.begin(), state.end());
  out["/d"] = "<storage>";
  for (const auto& [i, s] : m.d)
    out["/d/" + s.name] = std::string(s.content.begin(), s.content.end());
  if (m.hasX) {
    out["/x"] = out["/x/y"] = "<storage>";
    for (const auto& [i, s] : m.xy)
      out["/x/y/" + s.name] = std::string(s.content.begin(), s.content.end());
  }
  return out;
}

std::uint64_t readState(const Storage& root) {
  const Bytes b = must(must(root.openStream(u"state", kRead), "state").readAll(), "state");
  if (b.size() != 8) die("state size");
  std::uint64_t n;
  std::memcpy(&n, b.data(), 8);
  if (n > 100000000) die("state value");
  return n;
}

void crashInit(const std::string& path) {
  Storage root = must(Storage::create(path, kWrite), "create");
  must(root.createStorage(u"d", kWrite), "d");
  const std::uint64_t zero = 0;
  put(root, "state",
      Bytes(reinterpret_cast<const std::uint8_t*>(&zero),
            reinterpret_cast<const std::uint8_t*>(&zero) + 8));
  must(root.commit(), "commit");
}

int crashCheck(const std::string& path);

void crashChild(const std::string& path) {
  // The file is checked first, so that each kill of the test costs one process.
  if (crashCheck(path) != 0) std::exit(1);
  std::printf("ready\n");
  std::fflush(stdout);
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  Model m;
  bool first = true;
  for (;;) {
    const bool transacted = random() % 2;
    Storage root = must(Storage::open(path, transacted ? kWriteTransacted : kWrite), "open");
    if (first) {
      const std::uint64_t n = readState(root);
      while (m.n < n) step(m, nullptr);
      first = false;
    }
    if (transacted && random() % 3 == 0) {
      // Changes that are reverted must leave no trace.
      Storage d = must(root.openStorage(u"d", kWrite), "d");
      put(d, "junk", pattern(5000, 1));
      for (const EntryStat& st : d.enumerate())
        if (st.name != u"junk") {
          must(d.destroyElement(st.name), "destroy for revert");
          break;
        }
      must(root.revert(), "revert");
    }
    step(m, &root);
    if (random() % 2) {
      must(root.commit(), "commit");
      root.release();
    } else if (transacted) {
      must(root.commit(), "commit");
    } else {
      root.release();  // direct mode: the release commits
      root = Storage();
    }
    std::printf("%" PRIu64 "\n", m.n);
    std::fflush(stdout);
  }
}

int crashCheck(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto report = corvane8::cfb::fsckcheck::fsck(bytes, true);
  if (!report.error.empty()) die("unsound file: " + report.error);
  Storage root = must(Storage::open(path, kRead), "open");
  Model m;
  const std::uint64_t n = readState(root);
  while (m.n < n) step(m, nullptr);
  const auto have = describe(root);
  const auto want = expected(m);
  if (have != want) {
    for (const auto& [p, c] : want)
      if (!have.count(p) || have.at(p) != c)
        std::fprintf(stderr, "missing or different: %s\n", p.c_str());
    for (const auto& [p, c] : have)
      if (!want.count(p)) std::fprintf(stderr, "unexpected: %s\n", p.c_str());
    die("the file is not state " + std::to_string(n));
  }
  if (damageCount(root)) die("damage noticed");
  std::printf("state %" PRIu64 "\n", n);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(
        stderr,
        "usage: cfb_stress make-interop|manifest|crash-init|crash-child|crash-check FILE\n");
    return 2;
  }
  const std::string cmd = argv[1], path = argv[2];
  if (cmd == "make-interop") {
    makeInterop(path);
  } else if (cmd == "manifest") {
    printManifest(must(Storage::open(path, kRead), "open"));
  } else if (cmd == "crash-init") {
    crashInit(path);
  } else if (cmd == "crash-child") {
    crashChild(path);
  } else if (cmd == "crash-check") {
    return crashCheck(path);
  } else {
    return 2;
  }
  return 0;
}
