#pragma once
// What the window's benchmarks share: a 1 ms ticker in the window's thread, whose longest gap is
// the longest stretch in which the window could not repaint or answer a key; the window's
// settings in a hive of the benchmark's own; and the median of one measure over the runs.

#include "base/settings.h"
#include "base/thread_globals.h"
#include "platform/hive.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace bench {

class StallTicker {
 public:
  StallTicker() {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      longestMs_ = std::max(longestMs_, static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6);
      sinceTick_.restart();
    });
  }
  void start() {
    longestMs_ = 0;
    ticker_.start();
    sinceTick_.start();
  }
  // The longest gap between two ticks since start(), in milliseconds.
  double stop() {
    ticker_.stop();
    return longestMs_;
  }

 private:
  QTimer ticker_;
  QElapsedTimer sinceTick_;
  double longestMs_ = 0;
};

// Settings for a window under `home`: the tree and the preview shown, the thumbnails as asked, the
// cache in home/cache.
struct WindowSettings {
  WindowSettings(const std::filesystem::path& home, bool thumbsShown)
      : hive(home / "user.reg"), store(hive) {
    const QString view = QStringLiteral("ViewStat");
    store.WriteSetting(view, QStringLiteral("Treeview"), std::int32_t{1});
    store.WriteSetting(view, QStringLiteral("Imageview"), std::int32_t{1});
    store.WriteSetting(view, QStringLiteral("Thumbview"), std::int32_t{thumbsShown ? 1 : 0});
    corvane8::SettingsEnvironment env;
    env.defaultCacheDir = QString::fromStdString((home / "cache").string());
    corvane8::LoadSettings(store, globals.settings, env);
  }

  corvane8::Hive hive;
  corvane8::SettingsStore store;
  corvane8::ThreadGlobals globals;
};

template <class Run>
double median(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
