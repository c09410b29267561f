#pragma once
// The batch dialog without its widgets: its three modes (rename, convert and relocate, thumbnail
// export), its rows, the rename fields with their template and numbering, the format, location and
// dimension pages, and the runs. The window Frm_FileOps shows this state and forwards the user's
// input; the main window is reached through FileOpsHost, the questions and messages through
// FileOpsPrompts.

#include "base/settings.h"
#include "batch/batch_run.h"
#include "batch/name_template.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane8 {

enum class FileOpsMode { FileRename, FileConvert, ThumbExport };

// The mode's key, which is also the key of its first tab: "FileRename", "FileConvert",
// "ThumbExport".
QString modeKey(FileOpsMode mode);

// The main window as the batch dialog needs it.
class FileOpsHost {
 public:
  struct MainRow {
    std::string name;  // native bytes
    QString sizeText;
    QString dateText;
    bool selected = false;
    int tag = 0;  // how the host finds the row again
    // The folder the row's file lies in (native, full path): a row of the tagged list lies
    // elsewhere than the current folder, and every run reaches the file there.
    std::string folder;
  };
  virtual ~FileOpsHost() = default;
  virtual std::vector<MainRow> mainRows() const = 0;  // in list order
  // The folder the dialog opens on (MePath): where the location page starts.
  virtual std::string currentFolder() const = 0;
  virtual QString cacheDir() const = 0;
  virtual Settings settings() const = 0;
  virtual int thumbWidth() const = 0;
  virtual int thumbHeight() const = 0;
  virtual void renameMainRow(int tag, const std::string& newName) = 0;
  virtual void redrawThumbs() = 0;
  // m_FileConvert and m_FileRename, disabled while a convert dialog is open.
  virtual void enableFileTools(bool enable) = 0;
};

// The questions and messages of the dialog; the window shows boxes, tests answer in code.
class FileOpsPrompts {
 public:
  virtual ~FileOpsPrompts() = default;
  // "Directory does not exist, create <folder> ?": true for Yes.
  virtual bool askCreateFolder(const QString& folder) = 0;
  // The folder could not be made: the description, an empty line and "Location <folder> cannot be
  // created, please select another location".
  virtual void invalidLocation(const QString& description, const QString& folder) = 0;
  // A row could not be renamed; either button goes on.
  virtual void renameFailed(const QString& description) = 0;
  // The folder dialog; empty when cancelled.
  virtual QString chooseFolder(const QString& start) = 0;
  // Rows a conversion leaves out because an earlier row of the same run writes their
  // destination (two files of one name from different folders sent to one folder): one line per
  // row, naming its file, the destination and the file that is written there.
  virtual void notConverted(const QStringList& lines) = 0;
};

struct FileOpsRow {
  QString column1;     // new name, target folder or thumbnail name by mode
  std::string name;    // the file's name as it is now (native)
  std::string folder;  // the folder it lies in (native, full path)
  QString nameText;    // the same for display
  QString sizeText;
  QString dateText;
  QString newSize;
  int tag = 0;
  bool checked = true;
  bool highlighted = false;
};

class FileOps : public QObject {
  Q_OBJECT

 public:
  enum class Field { Prefix, Format, Suffix, Ext };
  struct Tab {
    QString key;
    QString caption;
  };
  static constexpr int kDimensionMin = 48;
  static constexpr int kDimensionMax = 288;
  static constexpr int kDimensionSmallStep = 8;
  static constexpr int kDimensionLargeStep = 48;
  static constexpr int kNewSizeWidth = 42;  // pixels: column 5 in convert mode

  FileOps(FileOpsHost& host, FileOpsPrompts& prompts, QObject* parent = nullptr);
  ~FileOps() override;
  // Another asker of the questions (a test answers them in code); it must outlive the dialog's
  // use of it.
  void setPrompts(FileOpsPrompts& prompts) { prompts_ = &prompts; }

  // ---- opening (the main window's FileOps_Rename, FileOps_Convert, OpenThumbExport) ----
  // False when the main list has no rows (nothing happens).
  bool openRename();
  bool openConvert();
  bool openThumbExport();
  void SetupMode(FileOpsMode mode);

  // ---- the shell ----
  FileOpsMode mode() const { return mode_; }
  bool visible() const { return visible_; }
  bool modal() const { return mode_ != FileOpsMode::FileConvert; }
  const QString& caption() const { return caption_; }
  QString header(int column) const;  // columns 1 and 2
  int newSizeWidth() const { return newSizeWidth_; }
  const QString& listTip() const { return listTip_; }
  const std::vector<Tab>& tabs() const { return tabs_; }
  const QString& currentTab() const { return currentTab_; }
  void selectTab(const QString& key);
  bool tabsEnabled() const { return tabsEnabled_; }
  bool okEnabled() const { return okEnabled_; }
  bool closeEnabled() const { return closeEnabled_; }
  bool minimizeVisible() const { return minimizeVisible_; }
  bool progressVisible() const { return progressVisible_; }
  int progressValue() const { return progressValue_; }
  int progressMaximum() const { return progressMaximum_; }
  bool singleSelection() const { return singleSelection_; }
  bool busy() const { return busy_; }
  bool running() const { return run_ != nullptr; }
  const std::string& mePath() const { return mePath_; }

  // ---- rows ----
  const std::vector<FileOpsRow>& rows() const { return rows_; }
  int currentRow() const { return currentRow_; }
  void setCurrentRow(int row);
  void setHighlighted(const std::vector<int>& rows);
  void setChecked(int row, bool checked);
  void doubleClickRow(int row);
  void editRow(int row, const QString& text);  // F2's in-place edit, Ctrl+V
  void deleteRow(int row);                     // Delete
  void undo();
  const std::vector<QString>& initialTexts() const { return initialTexts_; }

  // ---- rename fields ----
  const RenameFields& fields() const { return fields_; }
  void setField(Field field, const QString& text);
  const QString& startText() const { return startText_; }
  std::int64_t spinnerValue() const { return spinner_; }
  // "Start from:" after a key was released: the spinner takes the value over.
  void startTextEdited(const QString& text);
  void setSpinnerValue(std::int64_t value);
  const QString& templateText() const { return templateText_; }
  void typeTemplateText(const QString& text) { templateText_ = text; }
  void ApplyTemplateText(const QString& text);  // an entry picked from the list
  const QStringList& templateHistory() const { return templateHistory_; }
  const QString& matchText() const { return matchText_; }
  void BaseTemplateOnItem();
  void ComputeNewNames();
  QString FindSimilarName(const QString& prefix) const;

  // ---- format and location pages ----
  int formatChoice() const { return formatChoice_; }
  void chooseFormat(int index);
  bool qualityEnabled() const { return formatChoice_ == kJpegChoice; }
  int quality() const { return quality_.load(); }
  void setQuality(int value);
  const QString& locationText() const { return locationText_; }
  void setLocationText(const QString& text) { locationText_ = text; }
  const QStringList& locationHistory() const { return locationHistory_; }
  void browseLocation();  // "..."
  bool applyPressed() const { return applyPressed_; }
  void ApplyLocationToSelected(bool pressed);

  // ---- dimension page ----
  const QString& currentDimensionText() const { return currentDimensionText_; }
  bool useCurrent() const { return useCurrent_; }
  void setUseCurrent(bool on) {
    useCurrent_ = on;
    emit changed();
  }
  int dimension() const { return dimension_; }
  void setDimension(int value);
  bool landscape() const { return landscape_; }
  void setLandscape(bool on);
  const QString& dimensionText() const { return dimensionText_; }

  // ---- OK, Close, minimise ----
  void ok();
  void close();
  void setMinimized(bool minimized) { minimized_ = minimized; }
  bool minimized() const { return minimized_; }
  // The run's window asks to become normal again (after a run while minimised).
  void RunRename();
  void RunConvert();
  void RunThumbExport();
  // Waits for the conversion's workers and applies what they did (tests, closing the program).
  void finishRunNow();

 signals:
  void changed();    // fields, pages, buttons, caption
  void rowsReset();  // rows added, removed or renamed as a whole
  void rowChanged(int row);
  void showRequested(bool modal);
  void hideRequested();
  void restoreRequested();  // make the window normal again
  void convertProgress();   // queued from the workers

 private:
  void addRows(bool selectedOnly, bool firstColumnIsName);
  void recordInitialTexts();
  void resetFields();
  void fieldsChanged(bool formatChanged);
  void takeOverStart();
  void hide();
  void applyConvertResults();
  void endConvert();
  QString sizeKbText(std::int64_t bytes) const;

  FileOpsHost& host_;
  FileOpsPrompts* prompts_;  // never null
  FileOpsMode mode_ = FileOpsMode::FileRename;
  bool visible_ = false;
  QString caption_;
  QString headers_[2];
  int newSizeWidth_ = 0;
  QString listTip_;
  std::vector<Tab> tabs_;
  QString currentTab_;
  bool tabsEnabled_ = true;
  bool okEnabled_ = false;
  bool closeEnabled_ = true;
  bool minimizeVisible_ = false;
  bool progressVisible_ = false;
  int progressValue_ = 0;
  int progressMaximum_ = 0;
  bool singleSelection_ = false;
  bool busy_ = false;
  bool abort_ = false;
  bool minimized_ = false;
  std::string mePath_;

  std::vector<FileOpsRow> rows_;
  int currentRow_ = -1;
  std::vector<QString> initialTexts_;

  RenameFields fields_;
  QString startText_ = QStringLiteral("0");
  std::int64_t spinner_ = 0;
  QString templateText_;
  bool guard_ = false;
  QString matchText_;
  QStringList templateHistory_;

  int formatChoice_ = -1;
  std::atomic<int> quality_{kQualityStart};
  QString locationText_;
  QStringList locationHistory_;
  bool applyPressed_ = false;

  QString currentDimensionText_;
  bool useCurrent_ = true;
  int dimension_ = kDimensionMin;
  bool landscape_ = true;
  QString dimensionText_;
  bool dimensionSet_ = false;

  // The conversion in progress: its workers, and the row the results have been applied up to.
  std::unique_ptr<ConvertRun> run_;
  std::vector<int> jobOfRow_;  // -1: the row is not converted
  std::size_t nextRow_ = 0;
  int counted_ = 0;
};

}  // namespace corvane8
