#pragma once
// What the thumbnail pane asks of the thumbnail engine: jobs and the thumbnails they made. The grid
// drawing is the pane's own. The default engine does nothing, so the thumbnail boxes stay empty
// until the real one is plugged in with ThumbPane::setThumbEngine.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane8 {

// One entry of the thumbnail file array: a row of the file list in list order.
struct ThumbRow {
  std::string name;      // native bytes, no folder
  std::int32_t idd = 0;  // the row's thumbnail index (IDD)
};

struct ThumbJobRequest {
  std::string folder;           // FolderX
  std::vector<ThumbRow> files;  // in list order; IDD = list position, 1-based
  int focusIndex = 0;           // the active box's focused cell
  int activeBox = 0;
  int focusTop = -1;         // the focused cell's top in box 0 when the last grid ended; -1 none
  bool resetScroll = false;  // another folder than the last one: the grid starts at the top
};

class ThumbEngine {
 public:
  virtual ~ThumbEngine() = default;

  // Starts a job for a new listing (only called while ThumbsAllowed is true).
  virtual void startJob(const ThumbJobRequest&) {}
  // Stops the running job and releases the store: abort and wait for the worker's
  // acknowledgement, at most 1000 ms, letting window messages run meanwhile.
  virtual void stopJob() {}
  // The thumbnail of list position `position` (1-based) as the store holds it: encoded bytes,
  // fewer than 2 when there is none.
  virtual std::span<const std::uint8_t> thumbnail(std::int32_t /*position*/) const { return {}; }
  // Fast Cache: no renderer runs and the grid reads every cell straight from the cache file.
  virtual bool fastCache() const { return false; }
  virtual std::vector<std::uint8_t> cachedThumbnail(const std::string& /*name*/) { return {}; }
  // Esc: asks the running job to stop and waits for it a little, letting window messages run;
  // the thumbnails already made stay.
  virtual void abortJob() {}
  // Forgets the store's thumbnail of list position `position` (1-based): its file left the list.
  virtual void dropThumbnail(std::int32_t /*position*/) {}
  // Whether a store exists (a job ran for the listed folder).
  virtual bool hasStore() const { return false; }
  // F3: let go of the thumbnail worker object.
  virtual void releaseWorker() {}
};

}  // namespace corvane8
