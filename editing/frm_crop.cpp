/*
 * Builds the Multi Crop tool window and routes its input to the CropSession. The mouse on the
 * picture area drives the model's press, move and release, keys pass through a filter to the
 * model's key handling, and the buttons close, crop or swap the sides. After any change, showSize
 * refills the two read-only fields and the area is repainted. Synch_Image gives the dialog its
 * picture and session state.
 */
#include "editing/frm_crop.h"

#include "base/rounding.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace corvane8 {

namespace {

// Maps the model's cursor kinds to Qt shapes; Arrow leaves the switch and takes the arrow return.
Qt::CursorShape shapeOf(CropCursor c) {
  switch (c) {
    case CropCursor::SizeHorizontal:
      return Qt::SizeHorCursor;
    case CropCursor::SizeVertical:
      return Qt::SizeVerCursor;
    case CropCursor::Move:
      return Qt::SizeAllCursor;
    case CropCursor::Arrow:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// Pic_Crop: the picture, the black marks and the rectangle.
class CropArea : public QWidget {
 public:
  explicit CropArea(Frm_Crop& dialog) : QWidget(&dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("Pic_Crop"));
    setFixedSize(CropModel::kAreaWidth, CropModel::kAreaHeight);
    setMouseTracking(true);
    // Opaque painting is allowed because paintEvent fills every pixel black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const CropSession& s = dialog_.session_;
    if (!picture.isNull()) {
      // A plain stretch, no smoothing, as the picture is shown nowhere else at this size.
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      // The picture is stretched into the model's image rectangle, so the model decides where it
      // lies and at what scale.
      p.drawImage(s.model().imageRect(), picture);
    }
    for (const QRect& mark : s.marks()) p.fillRect(mark, Qt::black);
    const CropRect& r = s.model().rect();
    const QRect box(int(roundToEven(r.left)), int(roundToEven(r.top)), r.width, r.height);
    p.setBrush(QBrush(QColor(128, 128, 128), Qt::BDiagPattern));
    p.setPen(Qt::NoPen);
    p.drawRect(box);
    // The outline inverts what lies under it, 2 pixels wide inside the rectangle.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The 2-pixel pen is centred on a rect inset by 1, so its stroke covers the box's outer 2
    // pixels: a box from 10 to 110 is stroked along 11 to 109, painting 10 to 12 and 108 to 110.
    p.drawRect(QRectF(box).adjusted(1, 1, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    setCursor(shapeOf(dialog_.session_.model().press(e->position().x(), e->position().y())));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool held = (e->buttons() & Qt::LeftButton) != 0;
    // The cursor follows every move, held or not; the fields and the picture are refreshed only
    // while the left button drags.
    setCursor(shapeOf(dialog_.session_.model().move(e->position().x(), e->position().y(), held)));
    if (held) {
      dialog_.showSize();
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    setCursor(shapeOf(dialog_.session_.model().release()));
  }

 private:
  Frm_Crop& dialog_;
};

Frm_Crop::Frm_Crop(CropHost& host, const Settings& settings, QWidget* owner)
    : QDialog(owner, Qt::Tool), host_(host), settings_(settings) {
  setObjectName(QStringLiteral("Frm_Crop"));
  setWindowTitle(QStringLiteral("Multi Crop"));
  setFixedSize(kWidth, kHeight);
  setModal(false);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("Command2"));
  close->setGeometry(4, 3, 70, 24);
  cropButton_ = new QPushButton(QStringLiteral("&Crop"), this);
  cropButton_->setObjectName(QStringLiteral("Command1"));
  cropButton_->setGeometry(78, 3, 70, 24);
  cropButton_->setDefault(true);
  QFont bold = cropButton_->font();
  bold.setBold(true);
  cropButton_->setFont(bold);
  const auto field = [this](const char* name, int x) {
    auto* f = new QLineEdit(QStringLiteral("100"), this);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(x, 4, 44, 22);
    f->setAlignment(Qt::AlignRight);
    f->setReadOnly(true);
    f->setMaxLength(4);
    // The fields take no focus and cannot be edited; showSize writes the size into them.
    f->setFocusPolicy(Qt::NoFocus);
    return f;
  };
  Text1 = field("Text1", 160);
  Text2 = field("Text2", 208);
  auto* swap = new QPushButton(QStringLiteral("<>"), this);
  swap->setObjectName(QStringLiteral("Command3"));
  swap->setGeometry(256, 3, 32, 24);
  Pic_Crop = new CropArea(*this);
  Pic_Crop->move(4, 31);

  connect(close, &QPushButton::clicked, this, &Frm_Crop::closeDialog);
  connect(cropButton_, &QPushButton::clicked, this, &Frm_Crop::CropToFile);
  connect(swap, &QPushButton::clicked, this, [this] {
    session_.model().swapSides();
    showSize();
    Pic_Crop->update();
  });
  // The dialog sees every key before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // Only widgets that exist at this point are filtered, so a child added after construction would
  // not have its keys seen here.
  installEventFilter(this);
}

void Frm_Crop::Synch_Image(const QImage& picture, ShownImage shown) {
  // A null picture leaves the dialog as it was, hidden or showing the previous image.
  if (picture.isNull()) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  // The session is synched before showSize so the fields show the new rectangle.
  session_.synch(std::move(shown));
  Pic_Crop->picture = picture;
  showSize();
  show();
  raise();
  activateWindow();
  Pic_Crop->update();
}

void Frm_Crop::showSize() {
  Text1->setText(QString::number(session_.model().rect().width));
  Text2->setText(QString::number(session_.model().rect().height));
}

void Frm_Crop::CropToFile() {
  // Only a save adds a mark, so only then is the area repainted.
  if (session_.CropToFile(host_, settings_) == CropSession::Result::Saved) Pic_Crop->update();
}

void Frm_Crop::closeDialog() {
  hide();
  session_.close();
  // The picture is dropped on close; the session keeps its model and shown image until the next
  // synch.
  Pic_Crop->picture = QImage();
}

bool Frm_Crop::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = k->modifiers();
    // A key the model takes is consumed here, so it never reaches the focused button; any other
    // key goes on to Qt as usual.
    if (session_.model().key(k->key(), m & Qt::ShiftModifier, m & Qt::ControlModifier,
                             m & Qt::AltModifier)) {
      showSize();
      Pic_Crop->update();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace corvane8
