#pragma once
// Frm_FolderDlg: picks a folder from a drive and folder tree of its own. Callers show it modally
// and read SelectedPath afterwards. It is made once and only hidden, so its expanded folders and
// its last choice stay for the next use within a run.

#include "browser/dir_tree.h"

#include <QDialog>
#include <map>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvane8 {

class Frm_FolderDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr QSize kSize{313, 386};

  Frm_FolderDlg(const VolumeSource& volumes, const std::map<QString, QIcon>& icons,
                DirTree::WarningSink warn, QWidget* parent = nullptr);

  std::string SelectedPath;  // the chosen node's key after OK, "" after Cancel

  DirTree& tree() { return *tree_; }
  QLabel* pathLabel() const { return Lbl_Path; }
  void clickOK();
  void clickCancel();
  void reject() override { clickCancel(); }  // Esc and the window's close

 private:
  QTreeWidget* Tvw_Dir = nullptr;
  DirTree* tree_ = nullptr;
  QLabel* Lbl_Path = nullptr;
  QLabel* Image2 = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
};

}  // namespace corvane8
