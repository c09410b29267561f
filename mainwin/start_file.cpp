#include "mainwin/start_file.h"

#include "mainwin/browse_pane.h"

namespace corvane8 {

void showFileOnStart(BrowsePane& browse, const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash + 1 == file.size()) return;
  const std::string folder = slash == 0 ? std::string("/") : file.substr(0, slash);
  // The listing reselects the file last selected in a folder; this one is now that file.
  browse.listing().RememberSelection(folder, file.substr(slash + 1));
}

}  // namespace corvane8
