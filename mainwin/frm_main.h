#pragma once
// The main window. For now it holds the file list and the status bar; the folder tree, the
// thumbnail pane and the preview take their places beside them as they are built.

#include "app/settings.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <string>

class QLabel;
class QSortFilterProxyModel;
class QTreeView;

namespace corvane8 {

struct ThreadGlobals;
class Listing;
class ListingModel;

class Frm_Main : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStartupDelay{50};
  static constexpr std::chrono::milliseconds kDriveDelay{1000};
  static constexpr std::chrono::milliseconds kCloseDelay{200};
  static constexpr int kStatusPanels = 5;

  Frm_Main(SettingsStore& store, ThreadGlobals& globals, std::string startFolder,
           QWidget* parent = nullptr);
  ~Frm_Main() override;

  // The load step: caption, the start folder, show, the start-up timers, LastOK.
  void load();

  // Panels are numbered from 1, as the rest of the program names them.
  QString panelText(int panel) const;
  void setPanelText(int panel, const QString& text);

  const Listing& listing() const { return *listing_; }
  QTreeView* fileList() const { return Lvw_Files; }

  // The folder shown when the start-up timer fires.
  const std::string& startFolder() const { return startFolder_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void onStartupTimer();
  void onDriveTimer();
  void onCloseTimer();
  void unload();
  void listFolder(const std::string& nodeKey);

  SettingsStore& store_;
  ThreadGlobals& globals_;
  std::string startFolder_;

  std::unique_ptr<ListingModel> model_;
  std::unique_ptr<Listing> listing_;
  QSortFilterProxyModel* sorted_ = nullptr;

  QTreeView* Lvw_Files = nullptr;
  std::array<QLabel*, kStatusPanels> panels_{};

  QTimer Timer1;  // deferred close
  bool closeAccepted_ = false;
  bool unloaded_ = false;
};

}  // namespace corvane8
