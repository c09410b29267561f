#pragma once
// A start with a file to show, as a file manager asks for it ("corvane8 /photos/beach.jpg").

#include <string>

namespace corvane8 {

class BrowsePane;

// Has the first listing of the file's folder select the file's row and act on it as a click, so
// that the preview shows it. Call before the window loads; the window is to open the file's
// folder. `file` is an absolute path.
void showFileOnStart(BrowsePane& browse, const std::string& file);

}  // namespace corvane8
