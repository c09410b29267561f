#pragma once
// StatusBar1: the main window's status bar, 20 pixels high, with five sunken panels numbered from
// 1: thumbnail progress, active pane, folder totals, zoom, file status. Panel 5 takes the width
// the others leave.

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

namespace corvane8 {

class StatusBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPanels = 5;
  static constexpr int kHeight = 20;
  static constexpr std::array<int, 4> kFixedWidths{190, 90, 180, 80};  // panels 1 to 4
  // The widest text the zoom panel shows; the panel widens for it when the font needs more than
  // its fixed width.
  static constexpr char kWidestZoomText[] = "Zoom: 10.25X";
  static constexpr int kProgressStripHeight = 13;

  explicit StatusBar(QWidget* parent = nullptr);

  QString panelText(int panel) const;
  void setPanelText(int panel, const QString& text);
  void setPanelIcon(int panel, const QIcon& icon);
  QRect panelRect(int panel) const;

  // The progress area on panel 1, as the thumbnail job reads it when it starts: left = the
  // panel's left + 2, top 3, right = the panel's width, bottom = the bar's height + 3 - 5.
  struct ProgressRect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  ProgressRect progressRect() const;

  // The thumbnail job's progress, drawn from the user-interface thread after each thumbnail:
  // `done` of `count` made, the last one being list index `index` (0-based). The strip is
  // round((right - 2) / count * done) pixels wide; the text reads "index + 1/count".
  void DrawProgress(int index, int done, int count);
  void clearProgress();
  int progressWidth() const { return progressWidth_; }
  QString progressText() const { return progressText_; }

  // The strip picture; a plain green strip until one is set.
  void setProgressPicture(const QPixmap& picture) { progressPicture_ = picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitWidthsToFont();
  void describeForAccessibility();

  std::array<int, 4> widths_ = kFixedWidths;
  std::array<QString, kPanels> texts_;
  std::array<QIcon, kPanels> icons_;
  QPixmap progressPicture_;
  int progressWidth_ = 0;
  QString progressText_;
};

}  // namespace corvane8
