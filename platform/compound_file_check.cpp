// The structure check: the whole file walked as a reader reaching every element would, so that a
// damaged file is known before anything is written into it.

#include "platform/compound_file_engine.h"
#include "platform/compound_file_internal.h"

namespace corvane8::cfb {

using namespace format;

namespace {

// Marks the units of a chain as used; true when one of them was used already.
bool claim(const std::vector<std::uint32_t>& chain, std::vector<bool>& used) {
  bool shared = false;
  for (std::uint32_t u : chain) {
    if (u >= used.size()) continue;  // beyond the file: the walk of the chain refused it already
    shared = used[u] || shared;
    used[u] = true;
  }
  return shared;
}

}  // namespace

StructureReport Engine::checkStructure() {
  StructureReport report;
  std::size_t found = 0;

  // Every storage from the root down. A storage's children are loaded once, and an element is
  // claimed by one storage only, so a tree that links back into itself ends the walk too.
  std::vector<std::uint32_t> storages{0};
  std::vector<std::uint32_t> streams;
  while (!storages.empty()) {
    const std::uint32_t s = storages.back();
    storages.pop_back();
    if (dir_.loadChildren(s) != Error::None || !dir_.node(s).children) continue;
    for (const auto& [name, id] : *dir_.node(s).children) {
      if (dir_.node(id).type == kTypeStorage) {
        ++report.storages;
        storages.push_back(id);
      } else {
        ++report.streams;
        streams.push_back(id);
      }
    }
  }
  // An element that no storage reaches is lost to every reader (and freed by the next commit).
  for (std::size_t id = 1; id < dir_.size(); ++id) {
    const Node& n = dir_.node(static_cast<std::uint32_t>(id));
    if ((n.type == kTypeStorage || n.type == kTypeStream) && n.parent == kNoStream) ++found;
  }

  // The sectors of the file's own tables, then of each stream: no two may share one.
  std::vector<bool> sectorUsed(static_cast<std::size_t>(fileSectors_), false);
  claim(fatLoc_, sectorUsed);
  claim(difatLoc_, sectorUsed);
  claim(dirChain_, sectorUsed);
  if (dir_.node(0).size > 0) {
    ensureMini();  // counts its own damage
    claim(miniFatChain_, sectorUsed);
    claim(dir_.node(0).chain, sectorUsed);
  }
  std::vector<bool> miniUsed(dir_.node(0).chain.size() * (ss_ / kMiniSectorSize), false);
  for (std::uint32_t id : streams) {
    Node& n = dir_.node(id);
    if (loadChain(n) != Error::None) continue;  // counted by loadChain
    if (claim(n.chain, n.size < kMiniStreamCutoff ? miniUsed : sectorUsed)) ++found;
  }

  damage_ += found;
  report.damage = damage_;
  return report;
}

}  // namespace corvane8::cfb
