#include "app/command_line.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>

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

// Whether an argument that names nothing was meant as a path rather than as switch words. The
// switches are searched anywhere in the switch words ("x/ntx" holds "/nt"), so only what cannot
// sensibly be switches counts: a word without any "/", or an absolute path of two levels or more
// with a level that is not a switch.
bool looksLikeMissingPath(const std::string& arg) {
  if (arg.empty() || arg.front() == '-') return false;
  if (arg.find('/') == std::string::npos) return true;
  if (arg.front() != '/') return false;
  static constexpr std::array<std::string_view, 5> kSwitchLevels = {"s", "95", "nt", "d", "t"};
  const std::string lower = asciiLower(arg);
  int levels = 0;
  bool allSwitches = true;
  std::size_t start = 1;
  while (start <= lower.size()) {
    const std::size_t end = std::min(lower.find('/', start), lower.size());
    const std::string_view level(lower.data() + start, end - start);
    if (!level.empty()) {
      ++levels;
      allSwitches = allSwitches && std::find(kSwitchLevels.begin(), kSwitchLevels.end(), level) !=
                                       kSwitchLevels.end();
    }
    start = end + 1;
  }
  return levels >= 2 && !allSwitches;
}

// Sorts the operands of a window start: the first one that exists decides what opens, a folder
// as it is or the folder of a file with that file; those that name nothing are reported.
void placeOperands(const std::vector<std::string>& operands, CommandLine& cmd) {
  namespace fs = std::filesystem;
  bool placed = false;
  for (const std::string& operand : operands) {
    std::error_code ec;
    const fs::file_status st = fs::status(operand, ec);
    if (ec || !fs::exists(st)) {
      cmd.missing.push_back(operand);
    } else if (!placed) {
      placed = true;
      if (fs::is_directory(st)) {
        cmd.folder = operand;
      } else {
        const fs::path file = fs::absolute(operand, ec).lexically_normal();
        cmd.startFile = file.string();
        cmd.folder = file.parent_path().string();
      }
    }
  }
  // Nothing that exists: the first operand stays the folder asked for, as it always was.
  if (!placed && !operands.empty()) cmd.folder = operands.front();
}

}  // namespace

std::string localPathOfUri(const std::string& arg) {
  if (!arg.starts_with("file:")) return {};
  const QUrl url(QString::fromUtf8(arg));
  if (!url.isValid() || url.scheme() != QLatin1String("file")) return {};
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return {};
  // Decoded as bytes, not as text: a name in another encoding than UTF-8 keeps its bytes.
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return path.startsWith('/') ? path.toStdString() : std::string();
}

QString missingArgumentsText(const std::vector<std::string>& missing) {
  QStringList lines;
  for (const std::string& m : missing)
    lines << QStringLiteral("Cannot find the file or folder \"%1\".")
                 .arg(QFile::decodeName(QByteArray::fromStdString(m)));
  return lines.join(QLatin1Char('\n'));
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  std::string switchText;
  std::vector<std::string> operands;
  bool operandsOnly = false;
  // The word after a single-dash option ("-platform offscreen", "-style fusion": Qt's own) is
  // that option's value, never a path.
  bool afterDashOption = false;

  for (const std::string& arg : args) {
    const bool valueOfOption = std::exchange(afterDashOption, false);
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
    } else if (arg.starts_with("file:")) {
      const std::string path = localPathOfUri(arg);
      operands.push_back(path.empty() ? arg : path);
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      cmd.unknownOptions.push_back(arg);
    } else if (!valueOfOption && looksLikeMissingPath(arg)) {
      operands.push_back(arg);
    } else {
      afterDashOption = arg.size() > 1 && arg.front() == '-' && arg[1] != '-';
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
  } else if (cmd.makeThumbs) {
    if (!operands.empty()) cmd.folder = operands.front();
  } else {
    placeOperands(operands, cmd);
  }
  if (cmd.decode && !cmd.info) cmd.unknownOptions.push_back("--decode");
  return cmd;
}

QString helpText() {
  return QStringLiteral(
      "Usage: corvane8 [switches] [--] [FOLDER | FILE...]\n"
      "       corvane8 --info [--decode] FILE...\n"
      "       corvane8 [/t] --make-thumbs FOLDER\n"
      "\n"
      "A fast image browser. Opens FOLDER, or the folder of the last run. Given files (paths or\n"
      "file:// URIs), it opens the folder of the first with that file selected and shown.\n"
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
      "               thread mode, and print how long it took and how many were stored;\n"
      "               exit status 2 if files were left without thumbnails, 3 if thumbnails\n"
      "               could not be stored (the reason on stderr)\n"
      "  --           what follows is a folder, even if it looks like a switch\n");
}

}  // namespace corvane8
