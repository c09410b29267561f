#pragma once
// The command line: the five single-letter switches, the folder or files to open and the
// non-interactive modes.

#include <QString>

#include <string>
#include <vector>

namespace corvane8 {

struct CommandLine {
  // Switches, found as lower-cased substrings of the switch words (see parseCommandLine).
  bool noCustomStyle = false;  // "/s"
  bool win95 = false;          // "/95"
  bool nt = false;             // "/nt"
  bool fastCache = false;      // "/d"
  bool transacted = false;     // "/t"

  bool byAutomation = false;  // started with -Embedding or /Automation
  bool help = false;
  bool version = false;
  bool info = false;        // --info: describe the files and exit
  bool decode = false;      // --decode: with --info, also decode each whole image
  bool makeThumbs = false;  // --make-thumbs FOLDER: the folder's thumbnail job, headless

  std::vector<std::string> files;  // the operands of --info, in order

  std::string folder;  // native bytes; empty when none was given
  // A file to show (a file manager's "open with"): its absolute path; `folder` is its folder.
  // Of several files the first one that exists is shown.
  std::string startFile;
  // Arguments that name a file or folder that is not there (as written, URIs decoded).
  std::vector<std::string> missing;
  std::vector<std::string> unknownOptions;
};

// `args` excludes the program name. The switches are searched as plain substrings of the
// lower-cased switch words, so "/D/T" sets two of them and the order does not matter. An argument
// that names an existing file or folder, or comes after "--", is an operand and is never searched:
// on this system paths are full of "/d", "/s" and "/t" ("/tmp", "/srv", "/data"), and a folder to
// open must not switch the cache into another mode. A file:// URI is a path. An argument that
// names nothing is a missing path when it cannot be a switch word: one without any "/" (a name
// such as "photo.jpg"), or an absolute path of two levels or more unless all its levels are
// switches ("/home/me/gone.jpg", but not "/D/T").
CommandLine parseCommandLine(const std::vector<std::string>& args);

// A file:// URI as a local path (percent escapes decoded, "localhost" as no host), or empty when
// `arg` is no such URI or names another host.
std::string localPathOfUri(const std::string& arg);

// The message for arguments that name nothing: one line per path.
QString missingArgumentsText(const std::vector<std::string>& missing);

QString helpText();

}  // namespace corvane8
