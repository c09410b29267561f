#pragma once
// The window's top band: the strip, which moves the window as its caption would, and the eight
// image buttons, each running its window command from the command set.

#include <QObject>
#include <QRect>

#include <array>

class QWidget;

namespace corvane8 {

class BandStrip;
class CommandSet;
class ImageButton;

class BandPane : public QObject {
  Q_OBJECT

 public:
  static constexpr int kButtonCount = 8;

  explicit BandPane(CommandSet& commands);

  // Makes the strip and the buttons inside `parent`.
  void build(QWidget* parent);
  void loadPictures();
  // Lays the strip across the client width and the buttons on it; false when the client is too
  // narrow for the buttons (they stay where they were).
  bool place(int clientWidth);
  // The last button's place: the search and path boxes go right of it.
  QRect lastButton() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandSet& commands_;
  BandStrip* Image1 = nullptr;
  std::array<ImageButton*, kButtonCount> TBtns{};
};

}  // namespace corvane8
