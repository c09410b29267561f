#pragma once
// What the main window asks of the thumbnail engine (jobs, store and grid drawing). The window
// calls these at the points where a listing, a sort or the layout needs the engine; the default
// engine does nothing, so the thumbnail boxes stay empty until the real one is plugged in with
// Frm_Main::setThumbEngine.

#include <cstdint>
#include <string>
#include <vector>

namespace corvane8 {

// One entry of the thumbnail file array: a row of the file list in list order.
struct ThumbRow {
  std::string name;         // native bytes, no folder
  std::int32_t idd = 0;     // the row's thumbnail index (IDD)
};

struct ThumbJobRequest {
  std::string folder;            // FolderX
  std::vector<ThumbRow> files;  // in list order; IDD = list position, 1-based
  int focusIndex = 0;            // the active box's focused cell
  int activeBox = 0;
  bool resetScroll = false;      // another folder than the last one: the grid starts at the top
};

class ThumbEngine {
 public:
  virtual ~ThumbEngine() = default;

  // Starts a job for a new listing (only called while ThumbsAllowed is true).
  virtual void startJob(const ThumbJobRequest&) {}
  // Stops the running job and releases the store: abort and wait for the worker's
  // acknowledgement, at most 1000 ms, letting window messages run meanwhile.
  virtual void stopJob() {}
  // Frees the grid's drawing resources (start of a listing).
  virtual void releaseGrid() {}
  // Whether a thumbnail grid exists; the layout marks it dirty when the boxes change size.
  virtual bool gridExists() const { return false; }
  // The grid in the new list order after a column sort, without making thumbnails again.
  virtual void reorder(const std::vector<ThumbRow>&) {}
  // MoveThumbFocus with no direction: draws the active box and its focus again.
  virtual void redrawFocus() {}
  // Draws one thumbnail box from the stored thumbnails (after the box splitter moved).
  virtual void redrawBox(int /*box*/) {}
};

}  // namespace corvane8
