#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace corvane8 {

namespace {

bool namesExistingEntry(const std::string& arg) {
  std::error_code ec;
  return !arg.empty() &&
         std::filesystem::symlink_status(arg, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

std::string asciiLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  std::string switchText;
  std::vector<std::string> operands;
  bool operandsOnly = false;

  for (const std::string& arg : args) {
    if (operandsOnly) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      cmd.help = true;
    } else if (arg == "--version") {
      cmd.version = true;
    } else if (arg == "--info") {
      cmd.info = true;
    } else if (arg == "--decode") {
      cmd.decode = true;
    } else if (arg == "--make-thumbs") {
      cmd.makeThumbs = true;
    } else if (cmd.info && !arg.starts_with("--")) {
      // Files asked about need not exist: they are reported as errors.
      operands.push_back(arg);
    } else if (asciiLower(arg) == "-embedding" || asciiLower(arg) == "/automation") {
      cmd.byAutomation = true;
    } else if (namesExistingEntry(arg)) {
      operands.push_back(arg);
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      cmd.unknownOptions.push_back(arg);
    } else {
      switchText += ' ';
      switchText += arg;
    }
  }

  const std::string lower = asciiLower(switchText);
  auto has = [&](const char* sw) { return lower.find(sw) != std::string::npos; };
  cmd.noCustomStyle = has("/s");
  cmd.win95 = has("/95");
  cmd.nt = has("/nt");
  cmd.fastCache = has("/d");
  cmd.transacted = has("/t");

  if (cmd.info) {
    cmd.files = operands;
  } else if (!operands.empty()) {
    cmd.folder = operands.front();
  }
  if (cmd.decode && !cmd.info) cmd.unknownOptions.push_back("--decode");
  if (cmd.makeThumbs && cmd.folder.empty() && !operands.empty()) cmd.folder = operands.front();
  return cmd;
}

QString helpText() {
  return QStringLiteral(
      "Usage: corvane8 [switches] [--] [FOLDER]\n"
      "       corvane8 --info [--decode] FILE...\n"
      "       corvane8 [/t] --make-thumbs FOLDER\n"
      "\n"
      "A fast image browser. Opens FOLDER, or the folder of the last run.\n"
      "\n"
      "Switches (any case, may be combined as in /D/T):\n"
      "  /s     plain window frame for this run\n"
      "  /95    report the system as WIN95 on the splash window\n"
      "  /nt    report the system as WINNT on the splash window\n"
      "  /d     Fast Cache: show thumbnails only from the cache file, make none\n"
      "  /t     open the thumbnail cache file in transacted mode\n"
      "\n"
      "Options:\n"
      "  --help       show this text and exit\n"
      "  --version    show the version and exit\n"
      "  --info FILE...\n"
      "               print \"type width height depth\" for each image file, or \"error\";\n"
      "               exit status 1 if any file could not be read\n"
      "  --decode     with --info, also decode each whole image and print \"error\" if that fails\n"
      "  --make-thumbs FOLDER\n"
      "               make the folder's thumbnails into the thumbnail cache, in the configured\n"
      "               thread mode, and print how long it took\n"
      "  --           what follows is a folder, even if it looks like a switch\n");
}

}  // namespace corvane8
