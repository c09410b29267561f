/*
 * Keeps the folder menu's paths and the search box's texts as plain lists, turning menu indices
 * into list positions by subtracting kFirstFolderItem.
 */
#include "browser/histories.h"

#include <algorithm>

namespace corvane8 {

void FolderHistory::restore(const std::vector<std::string>& entries) {
  folders_.clear();
  // Only the first kMaxRestored entries are read, so empty ones among them leave fewer than 20
  // folders.
  for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(kMaxRestored); ++i)
    if (!entries[i].empty()) folders_.push_back(entries[i]);
}

void FolderHistory::AddToHistory(const std::string& path) {
  if (std::find(folders_.begin(), folders_.end(), path) == folders_.end()) folders_.push_back(path);
  PromoteHistory(path);
}

void FolderHistory::PromoteHistory(const std::string& path) {
  std::vector<std::string> order;
  order.reserve(folders_.size() + 1);
  order.push_back(path);
  for (const std::string& f : folders_)
    if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  // The menu keeps as many items as it had: a path that was not among them takes no new one.
  if (order.size() > folders_.size()) order.resize(folders_.size());
  folders_ = std::move(order);
  defaultIndex_ = kFirstFolderItem;
}

void FolderHistory::clear() {
  // Index 0 is the most recent folder.
  if (folders_.size() > 1) folders_.resize(1);
  defaultIndex_ = kFirstFolderItem;
}

void FolderHistory::removeAt(int menuIndex) {
  const int i = menuIndex - kFirstFolderItem;
  // Out-of-range indices change nothing, not even defaultIndex_.
  if (i < 0 || i >= static_cast<int>(folders_.size())) return;
  folders_.erase(folders_.begin() + i);
}

const std::string* FolderHistory::folderAt(int menuIndex) const {
  const int i = menuIndex - kFirstFolderItem;
  if (i < 0 || i >= static_cast<int>(folders_.size())) return nullptr;
  return &folders_[static_cast<std::size_t>(i)];
}

void SearchHistory::restore(const QStringList& entries) {
  texts_.clear();
  for (const QString& e : entries)
    if (!e.isEmpty()) texts_.push_back(e);
}

bool SearchHistory::enter(const QString& text) {
  if (text.isEmpty() || texts_.contains(text)) return false;
  texts_.prepend(text);
  return true;
}

}  // namespace corvane8
