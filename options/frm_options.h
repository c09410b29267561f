#pragma once
// The options dialog Frm_Options: three tabs of controls over an OptionsSession, the live sample
// and the OK, Cancel and Apply buttons. It shows the session's state and forwards the user's
// input; the rules are the session's. Made anew at each opening, modeless, owned by the window
// that opened it, and gone when closed.

#include "options/options_host.h"
#include "options/options_session.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTabWidget;

namespace corvane8 {

class OptionsSamplePicture;

class Frm_Options : public QDialog {
  Q_OBJECT

 public:
  static constexpr QSize kSize{424, 381};
  // Where the selected tab's page sits in the dialog.
  static constexpr QPoint kPagePos{42, 30};

  // What the dialog asks the user through other windows; tests replace them.
  struct Prompts {
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& text)> warn;
    // The colour dialog: the chosen colour, nothing when cancelled. `custom` is the table of
    // sixteen custom colours the dialog offers and changes.
    std::function<std::optional<QColor>(QWidget* parent, QColor start, CustomColours& custom)>
        pickColour;
  };
  static Prompts systemPrompts();

  Frm_Options(OptionsHost& host, QWidget* owner, Prompts prompts = systemPrompts());
  ~Frm_Options() override;

  OptionsSession& session() { return session_; }
  QTabWidget* tabs() const { return SSTab1; }
  // The sample as last drawn.
  const QImage& sampleImage() const { return sample_; }

  void clickOK();
  void clickCancel() { reject(); }
  void clickApply();
  // A click and a double click on the sample at a point of it.
  void sampleClicked(QPoint at);
  void sampleDoubleClicked();

  void done(int result) override;

 private:
  void buildEffectsPage(QWidget* page);
  void buildThumbnailsPage(QWidget* page);
  void buildGeneralPage(QWidget* page);
  void buildToolTips();
  // Shows the session's state in every control.
  void showState();
  void showCaptionRule();
  void showTypes();
  void tabChanged(int index);
  void redrawSample();
  void editThumbColour(ThumbColour which);
  void editViewColour();
  void showViewColour();
  void deleteCache();
  void addType();
  void typeItemChanged(QListWidgetItem* item);

  OptionsSession session_;
  Prompts prompts_;
  bool showing_ = false;  // the controls are being set from the state, not by the user
  QImage sample_;
  ThumbColour picked_ = ThumbColour::Frame;  // the colour button the last click on the sample chose

  QLabel* Picture1 = nullptr;  // the side picture
  QTabWidget* SSTab1 = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_Apply = nullptr;

  // "Preview Effects"
  QListWidget* List1 = nullptr;
  std::array<QSlider*, 2> Slider1{};
  std::array<QLabel*, 2> Lbl_Slider{};
  QLabel* Lbl_ViewColor = nullptr;
  QPushButton* Btn_ViewColor = nullptr;

  // "Thumbnails"
  QScrollBar* HScroll1 = nullptr;
  QLabel* Lbl_Size = nullptr;
  std::array<QRadioButton*, 2> Opt_Aspect{};
  QSlider* Slider_Frame = nullptr;
  QCheckBox* Chk_ThumbCaption = nullptr;
  std::array<QRadioButton*, 3> Opt_Caption{};
  QSlider* Slider_TRows = nullptr;
  std::array<QPushButton*, 3> Btn_ThumbColors{};
  QCheckBox* Chk_Cache = nullptr;
  QCheckBox* Chk_Trans = nullptr;
  QCheckBox* Chk_Quality = nullptr;
  QLineEdit* Text1 = nullptr;
  QPushButton* Btn_FolderSelect = nullptr;
  QPushButton* Btn_TCache = nullptr;
  OptionsSamplePicture* Pic_Thumb = nullptr;

  // "General"
  QListWidget* List_FTypes = nullptr;
  QLineEdit* Txt_Addtype = nullptr;
  QPushButton* Btn_Addtype = nullptr;
  std::array<QRadioButton*, 3> Opt_Threads{};
  QCheckBox* Chk_ShowInfo = nullptr;
};

}  // namespace corvane8
