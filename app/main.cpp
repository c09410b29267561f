// corvane8: the program's entry. Everything here runs in the first thread.

#include "app/command_line.h"
#include "app/frm_splash.h"
#include "app/info_mode.h"
#include "thumbs/make_thumbs.h"
#include "base/settings.h"
#include "app/stall_probe.h"
#include "app/startup.h"
#include "imaging/dib.h"
#include "imaging/image_file.h"
#include "mainwin/frm_main.h"
#include "mainwin/start_file.h"
#include "mainwin/thumb_jobs_engine.h"
#include "platform/hive.h"
#include "version.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace corvane8;

namespace {

int reportStartError(const StartError& e) {
  std::fprintf(stderr, "%s: %s (error 0x%08X)\n", kAppTitle, qUtf8Printable(e.description),
               static_cast<unsigned>(e.code));
  return 1;
}

// Arguments that name nothing are said on the terminal and in a box; the start goes on only when
// something else was given that can be opened.
bool reportMissingArguments(const CommandLine& cmd) {
  if (cmd.missing.empty()) return true;
  const QString text = missingArgumentsText(cmd.missing);
  std::fprintf(stderr, "%s: %s\n", kAppTitle, qUtf8Printable(text));
  QMessageBox::warning(nullptr, QString::fromLatin1(kAppTitle), text);
  return !cmd.startFile.empty() ||
         QFileInfo(QFile::decodeName(QByteArray::fromStdString(cmd.folder))).isDir();
}

ColourRef toColourRef(const QColor& c) {
  return static_cast<ColourRef>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

}  // namespace

int main(int argc, char** argv) {
  keepImageMemory();
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cmd = parseCommandLine(args);

  if (!cmd.unknownOptions.empty()) {
    std::fprintf(stderr, "%s: unknown option %s\n\n%s", kAppTitle,
                 cmd.unknownOptions.front().c_str(), qUtf8Printable(helpText()));
    return 2;
  }
  if (cmd.help) {
    std::fputs(qUtf8Printable(helpText()), stdout);
    return 0;
  }
  if (cmd.version) {
    std::printf("%s %s\n", kAppTitle, kVersionText);
    return 0;
  }
  if (cmd.info) {
    if (cmd.files.empty()) {
      std::fprintf(stderr, "%s: --info needs at least one file\n", kAppTitle);
      return 2;
    }
    return runInfo(cmd.files, cmd.decode, stdout);
  }

  Hive hive(Hive::defaultPath());
  SettingsStore store(hive);
  SettingsEnvironment env = defaultSettingsEnvironment();

  if (cmd.makeThumbs) {
    if (cmd.folder.empty()) {
      std::fprintf(stderr, "%s: --make-thumbs needs a folder\n", kAppTitle);
      return 2;
    }
    QCoreApplication app(argc, argv);
    MakeThumbsOptions options;
    options.folder = cmd.folder;
    LoadSettings(store, options.settings, env);
    options.transactedCache = cmd.transacted;
    return runMakeThumbs(options, stdout, stderr);
  }

  if (cmd.byAutomation) {
    // Nothing is served to automation, so no window system is needed to say no.
    QCoreApplication app(argc, argv);
    setProcessStart({cmd, &store, env});
    const StartResult result = startRoutine();
    return result.error ? reportStartError(*result.error) : 1;
  }

  QApplication app(argc, argv);
  const std::unique_ptr<StallProbe> stallProbe = StallProbe::fromEnvironment();
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
  env.buttonFace = toColourRef(app.palette().color(QPalette::Button));
  // Images for the screen are decoded on pool threads; they take its depth from here.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setScreenDepth(screen->depth());
  if (!reportMissingArguments(cmd)) return 1;
  setProcessStart({cmd, &store, env});

  const StartResult result = startRoutine();
  if (result.error) return reportStartError(*result.error);

  // Splash start-up: the version line while the main window loads.
  Frm_Splash splash(versionLine(thisThread().OsName));
  splash.showCentred();

  Frm_Main mainWindow(store, thisThread(), cmd.folder);
  mainWindow.thumbPane().setThumbEngine(
      std::make_unique<ThumbJobsEngine>(mainWindow.thumbPane(), thisThread()));
  if (!cmd.startFile.empty()) showFileOnStart(mainWindow.browse(), cmd.startFile);
  mainWindow.load();

  // The splash stays, hidden, as the marker of the first thread.
  splash.hide();
  splash.setWindowTitle(markerCaption());
  setProcessMarker(markerCaption());

  return app.exec();
}
