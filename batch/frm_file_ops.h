#pragma once
// The batch dialog's window: a thin view over FileOps. It shows the rows, the pages and the
// buttons as the logic leaves them and hands every input to it; the questions and messages of a
// run are message boxes (MessageBoxPrompts).

#include "batch/file_ops.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane8 {

// The dialog's questions as message boxes over `parent`; the folder dialog is the owner's.
class MessageBoxPrompts : public FileOpsPrompts {
 public:
  MessageBoxPrompts(QWidget* parent, std::function<QString(const QString&)> chooseFolder)
      : parent_(parent), chooseFolder_(std::move(chooseFolder)) {}
  bool askCreateFolder(const QString& folder) override;
  void invalidLocation(const QString& description, const QString& folder) override;
  void renameFailed(const QString& description) override;
  void notConverted(const QStringList& lines) override;
  QString chooseFolder(const QString& start) override {
    return chooseFolder_ ? chooseFolder_(start) : QString();
  }
  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* parent_;
  std::function<QString(const QString&)> chooseFolder_;
};

class Frm_FileOps : public QDialog {
  Q_OBJECT

 public:
  Frm_FileOps(FileOps& ops, QWidget* parent = nullptr);

  FileOps& ops() { return ops_; }
  QTreeWidget* list() const { return Lvw_Files; }
  QTabBar* tabStrip() const { return TabStrip1; }
  QWidget* page(const QString& key) const;
  QPushButton* okButton() const { return Btn_OK; }
  QPushButton* closeButton() const { return Btn_Close; }
  QPushButton* minimizeButton() const { return Btn_Minimize; }
  QProgressBar* progressBar() const { return ProgressBar1; }
  QWidget* grip() const { return grip_; }
  // The grip dragged to a new window height: refused at 318 pixels or lower.
  void gripTo(int height);

  void reject() override { ops_.close(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void buildRenamePage();
  void buildFormatPage();
  void buildLocationPage();
  void buildDimensionPage();
  void refresh();
  void refreshRows();
  void refreshRow(int row);
  void layOut();
  void listKey(class QKeyEvent* e, bool& handled);

  FileOps& ops_;
  bool refreshing_ = false;

  QLabel* stripLabel_ = nullptr;
  QLabel* Picture1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTreeWidget* Lvw_Files = nullptr;
  QTabBar* TabStrip1 = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Close = nullptr;
  QPushButton* Btn_Minimize = nullptr;
  QWidget* grip_ = nullptr;

  QWidget* renamePage_ = nullptr;
  QLineEdit* Text1[4] = {};
  QLineEdit* Txt_No = nullptr;
  QScrollBar* VScroll2 = nullptr;
  QComboBox* Txt_Renumber = nullptr;
  QLabel* Lbl_Match = nullptr;
  QPushButton* Btn_Undo = nullptr;

  QWidget* formatPage_ = nullptr;
  QListWidget* Lst_Format = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QLabel* Lbl_Quality = nullptr;

  QWidget* locationPage_ = nullptr;
  QComboBox* Txt_NewLocation = nullptr;
  QPushButton* Btn_Browse = nullptr;
  QPushButton* Btn_ApplyLocation = nullptr;

  QWidget* dimensionPage_ = nullptr;
  QLabel* Lbl_Size[2] = {};
  QLabel* Lbl_NewDimension = nullptr;
  QCheckBox* Chk_Current = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QRadioButton* Opt_Aspect[2] = {};
};

}  // namespace corvane8
