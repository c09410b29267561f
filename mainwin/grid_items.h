#pragma once
// The main window's thumbnail grid reads the file list through this: cell i is list row i.

#include <algorithm>

#include "browser/listing.h"
#include "browser/listing_model.h"
#include "mainwin/file_list.h"
#include "mainwin/frm_main.h"

namespace corvane8 {

// The grid's view of the file list: cell i is list row i.
class Frm_Main::GridItems : public GridContent {
 public:
  explicit GridItems(Frm_Main& w) : w_(w) {}

  std::int32_t count() const override { return w_.sorted_->rowCount(); }
  QString name(std::int32_t cell) const override {
    return w_.listing_->model().text(w_.modelRowOfListRow(cell), ListingModel::ColFilename);
  }
  QString caption2(std::int32_t cell) const override {
    static constexpr int kColumns[] = {ListingModel::ColSize, ListingModel::ColDate, ListingModel::ColProperties};
    const int which = std::clamp(w_.grid_.CaptionIndex, 0, 2);
    return w_.listing_->model().text(w_.modelRowOfListRow(cell), kColumns[which]);
  }
  std::span<const std::uint8_t> slot(std::int32_t position) const override {
    // The store keeps thumbnails by the row's thumbnail index, which follows the row through
    // column sorts.
    const std::size_t i = static_cast<std::size_t>(position - 1);
    if (position < 1 || i >= w_.thumbFiles_.size()) return {};
    return w_.thumbEngine_->thumbnail(w_.thumbFiles_[i].idd);
  }
  bool fastCache() const override { return w_.thumbEngine_->fastCache(); }
  std::vector<std::uint8_t> cachedThumb(std::int32_t position) override {
    const std::size_t i = static_cast<std::size_t>(position - 1);
    if (position < 1 || i >= w_.thumbFiles_.size()) return {};
    return w_.thumbEngine_->cachedThumbnail(w_.thumbFiles_[i].name);
  }

 private:
  Frm_Main& w_;
};

}  // namespace corvane8
