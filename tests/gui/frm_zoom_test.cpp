// The full-screen viewer against a made-up main window: n items, a surface it renders on demand,
// and a record of what the viewer asked of it.
#include "mainwin/frm_zoom.h"

#include "tests/test_support.h"
#include "viewer/fit.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane8 {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Viewer host with n_ items and item 1 selected at first; each call the viewer makes that matters
// is logged in calls as text, and the public flags decide what the host offers and returns.
class FakeHost : public ViewerHost {
 public:
  explicit FakeHost(int n) : n_(n) {}

  int n_;
  int selected = 1;
  // Starts unset, so the tests can see the viewer turn it into kZoomOne when it opens.
  ZoomValue zoom = kZoomUnset;
  FitMode fit = FitMode::Normal;
  bool canDelete = false;
  bool deleteResult = false;
  bool canOptions = false;
  TransitionEffect effect = TransitionEffect::None;
  int iter = 0, delayMs = 0;  // the transition the made-up render presents with
  Frm_Zoom* viewer = nullptr;
  Settings settings_;
  DisplaySurface surface_;

  // What the viewer did, in order: "select 3", "show 3", "multi 0", "focus 2", "closed", ...
  std::vector<std::string> calls;
  std::vector<ZoomValue> zoomAtShow;
  QWidget* lastOwner = nullptr;

  // Counts exact matches of one logged call, e.g. "show 2".
  int count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // Counts the show calls for any index, found by their "show " prefix.
  int shows() const {
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("show ", 0) == 0; }));
  }

  int itemCount() const override { return n_; }
  int selectedIndex() const override { return selected; }
  void selectItem(int index) override {
    selected = index;
    calls.push_back("select " + std::to_string(index));
  }
  QString itemName(int index) const override {
    // Item 2 carries an ampersand so that the menu captions must escape it; the mosaic painter
    // maps that name back to 2.
    return index == 2 ? QStringLiteral("R&D.jpg") : QStringLiteral("item%1.jpg").arg(index);
  }
  // Size text is the index times 1000, e.g. 3000 for item 3, as seen in the Mnu_Info(1) caption.
  QString itemSizeText(int index) const override { return QString::number(index * 1000); }
  QString itemPropertiesText(int) const override { return QStringLiteral("640 x 480 - 24-bit"); }
  QString folder = QStringLiteral("/pics");
  QString folderPath() const override { return folder; }
  void fillSelectedImageInfo() override { calls.push_back("info " + std::to_string(selected)); }
  // Renders the selected item as one colour filling the viewer, and presents it.
  void showInViewer() override {
    calls.push_back("show " + std::to_string(selected));
    zoomAtShow.push_back(zoom);
    // Without a viewer, only the call is logged and nothing is drawn.
    if (!viewer) return;
    surface_.surface = QImage(viewer->size(), QImage::Format_RGB32);
    // The red channel is selected * 10, so each item renders a different colour.
    surface_.surface.fill(QColor(selected * 10, 0, 0));
    surface_.PaneW = surface_.ImageW = viewer->width();
    surface_.PaneH = surface_.ImageH = viewer->height();
    surface_.ViewRect = {0, 0, surface_.ImageW, surface_.ImageH};
    // The whole surface is placed at the origin and presented with the host's own transition
    // settings on a black background.
    const Placement whole{surface_.ImageW, surface_.ImageH, 0, 0, 0, 0};
    viewer->present(surface_.surface, whole, effect, iter, delayMs, Qt::black);
    // The tag is cleared after presenting; the open test expects it empty.
    viewer->tag.clear();
  }
  void setMultiSelect(bool on) override { calls.push_back(on ? "multi 1" : "multi 0"); }
  void setActiveFocusIndex(int cellIndex) override {
    calls.push_back("focus " + std::to_string(cellIndex));
  }
  FitMode viewType() const override { return fit; }
  void setViewType(FitMode f) override { fit = f; }
  ZoomValue previewZoom() const override { return zoom; }
  void setPreviewZoom(ZoomValue z) override { zoom = z; }
  void showZoomStatus() override { calls.push_back("zoom status"); }
  bool canDeleteFiles() const override { return canDelete; }
  bool deleteSelectedFiles(QWidget* owner) override {
    lastOwner = owner;
    calls.push_back("delete");
    return deleteResult;
  }
  bool canOpenOptions() const override { return canOptions; }
  void openOptions(QWidget* owner) override {
    lastOwner = owner;
    calls.push_back("options");
  }
  void viewerClosed() override { calls.push_back("closed"); }
  const Settings& settings() const override { return settings_; }
  DisplaySurface& surface() override { return surface_; }
};

// Every pixel of the test surface is different, so a misplaced copy cannot go unseen.
QImage patternImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | ((y >> 8) << 4)));
  return img;
}

class Viewer : public testing::Test {
 protected:
  // Five items unless a subclass asks for more; the viewer has no parent, and the host is pointed
  // at it so showInViewer can present.
  explicit Viewer(int n = 5) : host(n), viewer(host, nullptr) { host.viewer = &viewer; }

  // The viewer as the main window opens it, with no show running.
  void open(int selected = 1) {
    host.selected = selected;
    viewer.OpenViewer(StepDirection::None);
    // Clears the log, so a test sees only what it triggers after opening; zoomAtShow is left as it
    // is.
    host.calls.clear();
  }

  // A surface of imageW x imageH on a viewer of paneW x paneH, panned to (left, top) and drawn.
  void panned(int paneW, int paneH, int imageW, int imageH, int left, int top) {
    // Sets the surface by hand instead of through the host's render, clears the canvas and draws
    // in full at no offset change.
    viewer.resize(paneW, paneH);
    DisplaySurface& s = host.surface_;
    s.surface = patternImage(imageW, imageH);
    s.PaneW = paneW;
    s.PaneH = paneH;
    s.ImageW = imageW;
    s.ImageH = imageH;
    // ViewRect's left and top are the pan offsets; its width and height are the image's.
    s.ViewRect = {left, top, imageW, imageH};
    viewer.clearCanvas();
    viewer.ViewerDraw(0, 0, Frm_Zoom::DrawMode::Full);
  }

  // What the screen must show: the surface from the pan offset, centred on an axis it does not
  // fill; outside the image, the background.
  QImage expectedView() const {
    const DisplaySurface& s = host.surface_;
    // An axis whose offset is 0 is centred, with nearbyint rounding halves to even; e.g. a
    // 150-wide image on 200 starts at x 25. Any other offset draws the surface from that offset
    // flush with the screen's edge.
    const int x =
        s.ViewRect.left == 0 ? static_cast<int>(std::nearbyint((s.PaneW - s.ImageW) / 2.0)) : 0;
    const int y =
        s.ViewRect.top == 0 ? static_cast<int>(std::nearbyint((s.PaneH - s.ImageH) / 2.0)) : 0;
    QImage want(viewer.size(), QImage::Format_RGB32);
    for (int cy = 0; cy < want.height(); ++cy)
      for (int cx = 0; cx < want.width(); ++cx) {
        // Screen pixel (cx, cy) shows surface pixel (cx - x + left, cy - y + top), or the viewer's
        // background when that falls outside the surface.
        const QPoint from(cx - x + s.ViewRect.left, cy - y + s.ViewRect.top);
        want.setPixel(
            cx, cy,
            s.surface.rect().contains(from) ? s.surface.pixel(from) : viewer.backColor().rgb());
      }
    return want;
  }

  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&viewer, k, mods);
  }
  // Menu items are looked up by object name through viewer.item.
  QString caption(const char* name) const { return viewer.item(QString::fromLatin1(name))->text(); }
  bool checked(const char* name) const {
    return viewer.item(QString::fromLatin1(name))->isChecked();
  }
  bool enabled(const char* name) const {
    return viewer.item(QString::fromLatin1(name))->isEnabled();
  }
  void choose(const char* name) { viewer.item(QString::fromLatin1(name))->trigger(); }

  FakeHost host;
  Frm_Zoom viewer;
};

// ---- the menu ----

TEST_F(Viewer, MenuHoldsItsItemsInOrderWithTheirCaptions) {
  // Selecting item 3 puts its name and "3000 bytes,  640 x 480 - 24-bit" into the two info items;
  // the list below gives every action in menu order, and an empty name marks a separator.
  open(3);
  struct Item {
    const char* name;
    const char* caption;
  };
  const std::vector<Item> want{
      {"Mnu_Info(0)", "item3.jpg"},
      {"Mnu_Info(1)", "3000 bytes,  640 x 480 - 24-bit"},
      {"", "-"},
      {"Mnu_Slideshow", "&Slideshow"},
      {"Mnu_Mosaic", "&Mosaicshow"},
      {"Mnu_Start", ".....Start"},
      {"", "-"},
      {"Mnu_Quit", "Zoom &Lock"},
      {"", "-"},
      {"Mnu_Scan(0)", "&Next         [Pg Down or Space]"},
      {"Mnu_Scan(1)", "&Previous   [Pg Up or Alt Space]"},
      {"", "-"},
      {"Mnu_FileOps", "&Delete"},
      {"", "-"},
      {"Mnu_Fit(0)", "Fit Auto"},
      {"Mnu_Fit(1)", "Fit Normal"},
      {"Mnu_Fit(2)", "Fit Width"},
      {"Mnu_Fit(3)", "Fit Height"},
      {"", "-"},
      {"Mnu_Option", "&Options"},
      {"", "-"},
      {"Mnu_Exit", "E&xit           [Esc or Enter]"},
  };
  const QList<QAction*> actions = viewer.menu()->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].caption);
    const QAction* a = actions[static_cast<qsizetype>(i)];
    // Separators are checked only for being separators, since they have neither name nor caption.
    if (want[i].name[0] == '\0') {
      EXPECT_TRUE(a->isSeparator());
    } else {
      EXPECT_EQ(a->objectName().toStdString(), want[i].name);
      EXPECT_EQ(a->text().toStdString(), want[i].caption);
    }
  }
  EXPECT_EQ(viewer.menu()->objectName(), QStringLiteral("Mnu_View"));
  EXPECT_EQ(viewer.menu()->title(), QStringLiteral("Menu"));
  // The file-name item is the menu's default action; Delete and F4 are the shortcuts of the delete
  // and options items.
  EXPECT_EQ(viewer.menu()->defaultAction(), viewer.item(QStringLiteral("Mnu_Info(0)")));
  EXPECT_EQ(viewer.item(QStringLiteral("Mnu_FileOps"))->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(viewer.item(QStringLiteral("Mnu_Option"))->shortcut(), QKeySequence(Qt::Key_F4));
}

// The viewer takes the host's view type when it opens, so Height checks only Mnu_Fit(3); the show
// starts in single images, with zoom lock off.
TEST_F(Viewer, MenuStartsInSingleImagesWithTheFitOfTheMainWindowAndTheHostsCommands) {
  host.fit = FitMode::Height;
  open();
  EXPECT_TRUE(checked("Mnu_Slideshow"));
  EXPECT_FALSE(checked("Mnu_Mosaic"));
  EXPECT_FALSE(checked("Mnu_Quit"));
  const std::vector<bool> fits{checked("Mnu_Fit(0)"), checked("Mnu_Fit(1)"), checked("Mnu_Fit(2)"),
                               checked("Mnu_Fit(3)")};
  EXPECT_THAT(fits, ElementsAre(false, false, false, true));
  // Neither deleting nor the options exist in this host.
  EXPECT_FALSE(enabled("Mnu_FileOps"));
  EXPECT_FALSE(enabled("Mnu_Option"));
}

TEST_F(Viewer, FitItemsFollowTheViewersOrderAndShowTheImageAgain) {
  // Each fit item sets the host's view type to the matching mode, shows item 2 exactly once more,
  // and leaves only its own fit item checked.
  open(2);
  const char* fits[] = {"FitAuto", "FitNormal", "FitWidth", "FitHeight"};
  for (int i = 0; i < 4; ++i) {
    host.calls.clear();
    // The name Mnu_Fit(i) is built as Latin-1 text to suit the helpers' const char* parameter.
    choose(QStringLiteral("Mnu_Fit(%1)").arg(i).toLatin1().constData());
    EXPECT_EQ(textOf(host.fit).toStdString(), fits[i]);
    EXPECT_EQ(host.count("show 2"), 1);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(checked(QStringLiteral("Mnu_Fit(%1)").arg(j).toLatin1().constData()), i == j)
          << i << " " << j;
  }
}

// Mnu_Quit is the Zoom Lock item: turning it on resets the zoom to unset, and turning it off
// leaves the zoom alone.
TEST_F(Viewer, ZoomLockTurnedOnResetsTheZoomAndKeepsItOverTimedSteps) {
  open(1);
  host.zoom = 30000;
  choose("Mnu_Quit");
  EXPECT_TRUE(viewer.zoomLock());
  EXPECT_EQ(host.zoom, kZoomUnset);

  // Locked: a timed step keeps the zoom the user set meanwhile.
  host.zoom = 20000;
  viewer.SlideDelay = 200;
  // SlideDelay 200 makes one tick step. open() kept the opening's entry in zoomAtShow, so the
  // tick's show is the second entry.
  viewer.tick();
  ASSERT_EQ(host.zoomAtShow.size(), 2u);
  EXPECT_EQ(host.zoomAtShow.back(), 20000);

  // Unlocked: turning it off leaves the zoom; every timed step starts at 1 again.
  choose("Mnu_Quit");
  EXPECT_FALSE(viewer.zoomLock());
  EXPECT_EQ(host.zoom, 20000);
  // Unlocked, a timed step resets the zoom before it shows, so the show sees kZoomUnset.
  viewer.tick();
  EXPECT_EQ(host.zoomAtShow.back(), kZoomUnset);
}

// A right click opens the menu 16 pixels left of and 145 up from the click. Choosing the file name
// closes the menu and opens it again. Choosing Next closes it and steps to item 2. The menu key
// opens it at (0, 48), and there the file-name item does not bring it back.
TEST_F(Viewer, RightButtonMenuOpensAgainAfterAnItemThatAsksForIt) {
  open(1);
  QTest::mouseClick(&viewer, Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
  QMenu* menu = viewer.menu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
  EXPECT_EQ(menu->pos(), viewer.mapToGlobal(QPoint(400 - 16, 300 - 145)));

  // The file's name: the menu closes and opens again at once.
  QAction* info = viewer.item(QStringLiteral("Mnu_Info(0)"));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(info).center());
  EXPECT_FALSE(menu->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));

  // Another item closes it for good.
  QAction* next = viewer.item(QStringLiteral("Mnu_Scan(0)"));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(next).center());
  QTest::qWait(50);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(host.selected, 2);

  // The menu key opens it at the top left, once.
  key(Qt::Key_Menu);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->pos(), viewer.mapToGlobal(QPoint(0, 48)));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(info).center());
  QTest::qWait(50);
  EXPECT_FALSE(menu->isVisible());
}

// ---- stepping ----

TEST_F(Viewer, StepsWrapAroundTheList) {
  // Each step runs in the same order: multi-select off, select the new item, fill its info, show
  // it, multi-select on again, then focus the cell one below the item number. Page Down, Space and
  // Space with Ctrl, or with Alt plus another modifier, go forward; Page Up and Space with Alt
  // alone go back, wrapping between 5 and 1.
  struct Case {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int to;
  };
  const Case cases[] = {
      {5, Qt::Key_PageDown, Qt::NoModifier, 1},
      {1, Qt::Key_PageUp, Qt::NoModifier, 5},
      {3, Qt::Key_Space, Qt::NoModifier, 4},
      {5, Qt::Key_Space, Qt::NoModifier, 1},
      {1, Qt::Key_Space, Qt::AltModifier, 5},
      {3, Qt::Key_Space, Qt::AltModifier, 2},
      {3, Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier,
       4},  // Alt with another modifier: next
      {3, Qt::Key_Space, Qt::ControlModifier, 4},
  };
  // Opened once; each case then sets the selection itself and clears the log.
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key << " mods " << c.mods.toInt());
    host.selected = c.from;
    host.calls.clear();
    key(c.key, c.mods);
    const std::string to = std::to_string(c.to);
    EXPECT_THAT(host.calls, ElementsAre("multi 0", "select " + to, "info " + to, "show " + to,
                                        "multi 1", "focus " + std::to_string(c.to - 1)));
  }
}

// Space from item 1 shows item 2, whose R&D.jpg is doubled to R&&D.jpg so the menu shows the
// ampersand instead of turning it into a mnemonic.
TEST_F(Viewer, InfoItemsNameTheShownFileAsItIsWritten) {
  open(1);
  key(Qt::Key_Space);
  EXPECT_EQ(caption("Mnu_Info(0)"), QStringLiteral("R&&D.jpg"));  // shown as "R&D.jpg"
  EXPECT_EQ(caption("Mnu_Info(1)"), QStringLiteral("2000 bytes,  640 x 480 - 24-bit"));
}

// Opening sizes the viewer to the primary screen, moves the pointer to 8, 8 from the screen's
// corner, turns an unset zoom into kZoomOne and ends with the zoom status. Escape then hides the
// viewer, stops the show, resets TickCount and the Start caption, tells the host once and puts the
// pointer back.
TEST_F(Viewer, OpeningParksThePointerAndClosingPutsItBackAndStopsTheShow) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint before = screen->geometry().topLeft() + QPoint(300, 200);
  QCursor::setPos(before);
  host.selected = 2;
  viewer.OpenViewer(StepDirection::None);
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.size(), screen->geometry().size());
  EXPECT_EQ(QCursor::pos(), screen->geometry().topLeft() + QPoint(8, 8));
  EXPECT_EQ(host.zoom, kZoomOne);  // unset became 1
  EXPECT_THAT(host.calls, testing::Contains("show 2"));
  EXPECT_EQ(host.calls.back(), "zoom status");
  EXPECT_TRUE(viewer.tag.isEmpty());

  choose("Mnu_Start");
  // One tick after Start counts once without stepping, leaving TickCount at 1.
  viewer.tick();
  ASSERT_TRUE(viewer.showRunning());
  EXPECT_EQ(viewer.TickCount, 1);

  host.calls.clear();
  key(Qt::Key_Escape);
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_FALSE(viewer.showRunning());
  EXPECT_EQ(viewer.TickCount, 0);
  EXPECT_EQ(caption("Mnu_Start"), QStringLiteral(".....Start"));
  EXPECT_THAT(host.calls, ElementsAre("closed"));
  EXPECT_EQ(QCursor::pos(), before);
  EXPECT_TRUE(viewer.tag.isEmpty());

  // Enter closes too; closing a closed viewer tells nobody.
  viewer.OpenViewer(StepDirection::None);
  host.calls.clear();
  key(Qt::Key_Return);
  EXPECT_FALSE(viewer.isVisible());
  // closeViewer on a hidden viewer does not call viewerClosed again, so the count stays 1.
  viewer.closeViewer();
  EXPECT_EQ(host.count("closed"), 1);
}

// After OpenViewer the viewer becomes the active window and holds the keyboard focus, so its keys
// need no click first.
TEST_F(Viewer, TakesTheKeysWhenOpened) {
  viewer.OpenViewer(StepDirection::None);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  EXPECT_EQ(QApplication::focusWidget(), &viewer);
}

TEST_F(Viewer, EscapeClosesAtOnceWhileATransitionPlays) {
  host.effect = TransitionEffect::
      WipeHorizontalFromCenter;  // a wipe from the centre, 4 columns a frame, a pause after each
  host.iter = 4;
  host.delayMs = 50;
  viewer.OpenViewer(StepDirection::None);
  // Such a transition, several frames with a pause after each, is still running when OpenViewer
  // returns; Escape stops it and hides the viewer in the same call.
  ASSERT_TRUE(viewer.transitionRunning());
  key(Qt::Key_Escape);
  EXPECT_FALSE(viewer.transitionRunning());
  EXPECT_FALSE(viewer.isVisible());
}

// ---- keys that depend on the mode ----

TEST_F(Viewer, ZoomKeysWorkOnlyOnTheNumericPadAndOnlyForSingleImages) {
  // Plus, minus and equals on the main keyboard change nothing. Keypad plus and minus move the
  // zoom by 2500 from 10000, and digits 3 and 5 set 30000 and 50000 from either keyboard; 6 is
  // ignored. Each change shows item 2 again, five times in all.
  open(2);
  host.zoom = kZoomOne;
  key(Qt::Key_Plus);  // main keyboard
  key(Qt::Key_Minus);
  key(Qt::Key_Equal);
  EXPECT_EQ(host.zoom, kZoomOne);
  EXPECT_EQ(host.shows(), 0);

  key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(host.zoom, 12500);
  key(Qt::Key_Minus, Qt::KeypadModifier);
  key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(host.zoom, 7500);
  key(Qt::Key_3);
  EXPECT_EQ(host.zoom, 30000);
  key(Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(host.zoom, 50000);
  key(Qt::Key_6);  // not a zoom digit
  EXPECT_EQ(host.zoom, 50000);
  EXPECT_EQ(host.count("show 2"), 5);

  // In the mosaic show none of them does anything.
  viewer.setCellPainter([](const QString&, QPainter&, const QRect&) {});
  choose("Mnu_Mosaic");
  host.calls.clear();
  for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_5}) {
    key(k);
    key(k, Qt::KeypadModifier);
  }
  key(Qt::Key_Plus, Qt::KeypadModifier);
  key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(host.zoom, 50000);
  EXPECT_EQ(host.shows(), 0);
  EXPECT_TRUE(host.calls.empty());
}

// Without canDelete, Delete reaches no host call. With it, the host deletes with the viewer as
// owner; a false result keeps the image, and a true one shows item 3. In the mosaic the item is
// disabled and the key does nothing.
TEST_F(Viewer, DeleteGoesThroughTheHostOnlyWhenItCanDeleteAndOnlyForSingleImages) {
  open(2);
  key(Qt::Key_Delete);
  EXPECT_TRUE(host.calls.empty());

  host.canDelete = true;
  key(Qt::Key_Delete);  // nothing deleted: the same image stays
  EXPECT_THAT(host.calls, ElementsAre("delete"));
  EXPECT_EQ(host.lastOwner, &viewer);

  host.deleteResult = true;
  host.calls.clear();
  key(Qt::Key_Delete);
  EXPECT_EQ(host.calls.front(), "delete");
  EXPECT_EQ(host.count("show 3"), 1);

  viewer.setCellPainter([](const QString&, QPainter&, const QRect&) {});
  choose("Mnu_Mosaic");
  EXPECT_FALSE(enabled("Mnu_FileOps"));
  host.calls.clear();
  key(Qt::Key_Delete);
  EXPECT_EQ(host.count("delete"), 0);
}

// While the host cannot open options, F4 does nothing and the item is disabled; once it can, F4
// and the item each call openOptions with the viewer as owner.
TEST_F(Viewer, OptionsOpenOwnedByTheViewerWhenTheHostHasThem) {
  open();
  key(Qt::Key_F4);
  EXPECT_EQ(host.count("options"), 0);
  EXPECT_FALSE(enabled("Mnu_Option"));
  // Escape closes the viewer so open() can run again with the new flag.
  key(Qt::Key_Escape);

  host.canOptions = true;
  open();
  EXPECT_TRUE(enabled("Mnu_Option"));
  key(Qt::Key_F4);
  choose("Mnu_Option");
  EXPECT_EQ(host.count("options"), 2);
  EXPECT_EQ(host.lastOwner, &viewer);
}

// ---- the slide delay ----

TEST_F(Viewer, NumericPadStarAndSlashChangeTheDelayWithinItsLimits) {
  // Keypad star and slash move SlideDelay by 1000 ms, within 1000 to 30000, and draw the new delay
  // as "n sec." in a white box, which the pixel at (42, 2) detects; each case clears the canvas
  // first, so a white pixel comes from that key alone.
  struct Case {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int to;
    const char* shown;  // nullptr: nothing is drawn
  };
  const Case cases[] = {
      {2000, Qt::Key_Asterisk, Qt::KeypadModifier, 3000, "3 sec."},
      {2000, Qt::Key_Slash, Qt::KeypadModifier, 1000, "1 sec."},
      {1000, Qt::Key_Slash, Qt::KeypadModifier, 1000, "1 sec."},
      {30000, Qt::Key_Asterisk, Qt::KeypadModifier, 30000, "30 sec."},
      {29000, Qt::Key_Asterisk, Qt::KeypadModifier, 30000, "30 sec."},
      {2000, Qt::Key_Asterisk, Qt::NoModifier, 2000, nullptr},  // the main keyboard's
      {2000, Qt::Key_Slash, Qt::NoModifier, 2000, nullptr},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    viewer.SlideDelay = c.from;
    viewer.clearCanvas();
    key(c.key, c.mods);
    EXPECT_EQ(viewer.SlideDelay, c.to);
    EXPECT_EQ(viewer.canvas().pixelColor(42, 2) == Qt::white, c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(viewer.delayText().toStdString(), c.shown);
    }
  }
}

// The box is sized for "10 sec." whatever the text says. It is white from x 42 up to 46 plus that
// text's width, and from y 2 up to the font height plus 2, with background on the first pixel
// outside each edge.
TEST_F(Viewer, DelayDisplayIsAWhiteBoxSizedForTenSeconds) {
  open();
  viewer.SlideDelay = 1000;
  viewer.clearCanvas();
  key(Qt::Key_Slash, Qt::KeypadModifier);
  const QFontMetrics fm(viewer.font());
  const int right = fm.horizontalAdvance(QStringLiteral("10 sec.")) + 46;  // exclusive
  const int bottom = fm.height() + 2;
  const QImage& c = viewer.canvas();
  const QColor back = viewer.backColor();
  // The text starts at 46: the columns before it and the row above it are all box.
  for (int y = 2; y < bottom; ++y) EXPECT_EQ(c.pixelColor(44, y), Qt::white) << y;
  for (int x = 42; x < right; ++x) EXPECT_EQ(c.pixelColor(x, 2), Qt::white) << x;
  EXPECT_EQ(c.pixelColor(41, 5), back);
  EXPECT_EQ(c.pixelColor(44, 1), back);
  EXPECT_EQ(c.pixelColor(right, 2), back);
  EXPECT_EQ(c.pixelColor(44, bottom), back);
  // Some of the text is drawn in it.
  bool ink = false;
  for (int y = 3; y < bottom && !ink; ++y)
    for (int x = 46; x < right && !ink; ++x) ink = c.pixelColor(x, y) != Qt::white;
  EXPECT_TRUE(ink);
}

// ---- the timed show ----

TEST_F(Viewer, TimerStepsAfterTheDelayInTicks) {
  // Start changes the caption to Stop, runs the timer at kTick and sets MosaicPos to the selected
  // item, 4. With SlideDelay 1000, four ticks only count and the fifth steps to item 5 and resets
  // TickCount; five more wrap to item 1.
  open(4);
  choose("Mnu_Start");
  EXPECT_EQ(caption("Mnu_Start"), QStringLiteral(".....Stop"));
  EXPECT_TRUE(viewer.showRunning());
  EXPECT_EQ(viewer.timer().interval(), Frm_Zoom::kTick);
  EXPECT_EQ(viewer.MosaicPos, 4);

  viewer.SlideDelay = 1000;
  host.calls.clear();
  for (int i = 1; i < 5; ++i) {
    viewer.tick();
    EXPECT_EQ(viewer.TickCount, i);
  }
  EXPECT_EQ(host.shows(), 0);
  viewer.tick();
  EXPECT_EQ(viewer.TickCount, 0);
  EXPECT_EQ(host.count("show 5"), 1);
  for (int i = 0; i < 5; ++i) viewer.tick();
  EXPECT_EQ(host.count("show 1"), 1);  // wrapped around

  choose("Mnu_Start");
  EXPECT_FALSE(viewer.showRunning());
  EXPECT_EQ(caption("Mnu_Start"), QStringLiteral(".....Start"));
}

// On the real timer, after keypad slash lowers the delay to 1000 ms, Start must step to item 2
// within 5 seconds.
TEST_F(Viewer, RunningShowAdvancesOnItsOwn) {
  open(1);
  key(Qt::Key_Slash, Qt::KeypadModifier);  // 1 second
  choose("Mnu_Start");
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.selected == 2; }, 5000));
}

// ---- the mosaic show ----

class Mosaic : public Viewer {
 protected:
  // Twenty items. For each cell the painter records the rectangle and the item number read from
  // the file name, mapping R&D.jpg back to 2, and checks that the path lies under /pics/.
  Mosaic() : Viewer(20) {
    viewer.setCellPainter([this](const QString& path, QPainter&, const QRect& rect) {
      const QString name = path.section(QLatin1Char('/'), -1);
      EXPECT_TRUE(path.startsWith(QStringLiteral("/pics/"))) << path.toStdString();
      drawn.push_back(name == QStringLiteral("R&D.jpg")
                          ? 2
                          : name.mid(4).section(QLatin1Char('.'), 0, 0).toInt());
      rects.push_back(rect);
    });
  }

  // The items of the page now being drawn.
  std::vector<int> page() {
    // Waits for the pending page to finish drawing, then hands back what was recorded and clears
    // it for the next page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.mosaicPagePending(); }, 2000));
    std::vector<int> items = drawn;
    drawn.clear();
    rects.clear();
    return items;
  }

  static std::vector<int> items(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }

  std::vector<int> drawn;
  std::vector<QRect> rects;
};

// A page holds nine items starting after the selected index, and a full page selects its eighth,
// so the next one starts with its last. From 5 the first page is 6 to 14; the next, 14 to 20, is
// cut short; the one after wraps to 1 to 9 and selects 8.
TEST_F(Mosaic, PagesRunFromTheSelectedItemToTheEndAndStartAgain) {
  open(5);
  choose("Mnu_Mosaic");
  EXPECT_TRUE(viewer.mosaicMode());
  page();  // the page drawn on switching
  host.selected = 5;
  choose("Mnu_Start");
  viewer.timer().stop();    // ticks by hand
  viewer.SlideDelay = 200;  // one tick a page

  viewer.tick();
  EXPECT_EQ(page(), items(6, 14));
  EXPECT_EQ(host.selected, 13);  // the next page starts with this page's last item
  viewer.tick();
  EXPECT_EQ(page(), items(14, 20));
  EXPECT_EQ(host.selected, 13);  // a page cut short by the end selects nothing
  viewer.tick();
  EXPECT_EQ(page(), items(1, 9));
  EXPECT_EQ(host.selected, 8);
}

// Page Down during the show leaves a page whose cells are still pending; no tick moves on while it
// is pending, and the delay counts only once the page is complete.
TEST_F(Mosaic, TheDelayCountsFromWhenThePageIsComplete) {
  open(1);
  choose("Mnu_Mosaic");
  page();
  choose("Mnu_Start");
  viewer.timer().stop();  // ticks by hand
  viewer.SlideDelay = 1000;
  key(Qt::Key_PageDown);  // a page whose cells are still on their way, as under load
  ASSERT_TRUE(viewer.mosaicPagePending());
  for (int i = 0; i < 20; ++i) viewer.tick();
  EXPECT_EQ(page(), items(9, 17));  // all nine cells, not cut short by the next page
  for (int i = 1; i < 5; ++i) viewer.tick();
  EXPECT_FALSE(viewer.mosaicPagePending());
  viewer.tick();  // the fifth tick after the page was complete
  EXPECT_EQ(page(), (std::vector<int>{17, 18, 19, 20}));
}

// From item 1 the first page is 1 to 9 with MosaicPos 8. Page Up from the first page goes to the
// last nine, another Page Up goes 16 back, and Space goes forward again.
TEST_F(Mosaic, PreviousFromTheFirstPageShowsTheLastNine) {
  open(1);
  choose("Mnu_Mosaic");
  EXPECT_EQ(page(), items(1, 9));
  EXPECT_EQ(viewer.MosaicPos, 8);
  key(Qt::Key_PageUp);
  EXPECT_EQ(page(), items(12, 20));
  key(Qt::Key_PageUp);  // 19 - 16: the page after item 3
  EXPECT_EQ(page(), items(4, 12));
  key(Qt::Key_Space);
  EXPECT_EQ(page(), items(12, 20));
}

TEST_F(Mosaic, CellsAreTheThirdsOfTheScreenInsetByEight) {
  viewer.resize(302, 242);  // thirds of 100 by 80, the rest unused
  choose("Mnu_Mosaic");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.mosaicPagePending(); }, 2000));
  std::vector<QRect> want;
  // Cells run row by row, cell i in column i % 3 and row i / 3; e.g. cell 5 sits at (208, 88).
  for (int i = 0; i < 9; ++i) want.push_back(QRect((i % 3) * 100 + 8, (i / 3) * 80 + 8, 84, 64));
  EXPECT_THAT(rects, ElementsAreArray(want));
}

// Either show item switches modes; the running show stops and the single-image items are disabled.
// Switching back enables them again and shows the current image once.
TEST_F(Mosaic, SwitchingModesStopsTheShowAndDisablesTheSingleImageItems) {
  open(1);
  choose("Mnu_Start");
  choose("Mnu_Slideshow");  // either item switches
  EXPECT_TRUE(viewer.mosaicMode());
  EXPECT_TRUE(checked("Mnu_Mosaic"));
  EXPECT_FALSE(checked("Mnu_Slideshow"));
  EXPECT_FALSE(viewer.showRunning());
  EXPECT_EQ(caption("Mnu_Start"), QStringLiteral(".....Start"));
  for (const char* name :
       {"Mnu_Info(0)", "Mnu_Info(1)", "Mnu_Quit", "Mnu_FileOps", "Mnu_Fit(0)", "Mnu_Fit(3)"})
    EXPECT_FALSE(enabled(name)) << name;
  EXPECT_EQ(page(), items(2, 10));  // the start took the selected item as MosaicPos

  host.calls.clear();
  choose("Mnu_Mosaic");
  EXPECT_FALSE(viewer.mosaicMode());
  EXPECT_TRUE(checked("Mnu_Slideshow"));
  EXPECT_TRUE(enabled("Mnu_Info(0)"));
  EXPECT_TRUE(enabled("Mnu_Fit(0)"));
  EXPECT_EQ(host.shows(), 1);
}

// Page Down draws its cells one by one through the event loop, so Escape is handled in between; it
// cancels the page before any cell is drawn, and none is drawn 20 ms later either.
TEST_F(Mosaic, PageWaitsForTheEventLoopSoEscapeIsAnsweredBetweenCells) {
  open(1);
  choose("Mnu_Mosaic");
  page();
  key(Qt::Key_PageDown);
  EXPECT_TRUE(viewer.mosaicPagePending());
  key(Qt::Key_Escape);
  EXPECT_FALSE(viewer.mosaicPagePending());
  QTest::qWait(20);
  EXPECT_TRUE(drawn.empty());
}

// With four items and MosaicPos at -3, three pages yield twelve names, four per page, each naming
// one of the four listed items.
TEST(MosaicShortList, FewerThanNineItemsNeverNameAnItemOutsideTheList) {
  FakeHost host(4);
  Frm_Zoom viewer(host, nullptr);
  host.viewer = &viewer;
  std::vector<QString> names;
  viewer.setCellPainter(
      [&](const QString& path, QPainter&, const QRect&) { names.push_back(path); });
  viewer.OpenViewer(StepDirection::None);
  for (int i = 0; i < 3; ++i) {
    viewer.MosaicPos = -3;  // "previous" on a short list
    viewer.DrawMosaicPage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.mosaicPagePending(); }, 2000));
  }
  ASSERT_EQ(names.size(), 12u);
  for (const QString& n : names)
    EXPECT_THAT(n.toStdString(), testing::MatchesRegex("/pics/item[1-4]\\.jpg|/pics/R&D\\.jpg"));
}

TEST(MosaicFiles, CellsShowTheListedFilesFittedInTheirPlaces) {
  // Nine one-colour pictures; item 2 is named "R&D.jpg" by the host, so it is missing and its
  // cell stays empty.
  test::TempDir dir;
  FakeHost host(9);
  host.folder = QString::fromStdString(dir.path().string());
  // Each picture is one colour derived from i, so every cell's expected colour differs.
  for (int i = 1; i <= 9; ++i) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(20 * i, 255 - 20 * i, 100));
    // PNG bytes under the host's names: the loader goes by the content.
    const auto path = dir / ("item" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
  }
  Frm_Zoom viewer(host, nullptr);
  host.viewer = &viewer;
  viewer.resize(300, 240);
  viewer.item(QStringLiteral("Mnu_Mosaic"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.mosaicPagePending(); }, 5000));
  const QImage& c = viewer.canvas();
  for (int i = 0; i < 9; ++i) {
    // At 300 x 240 the cell centres are x 50, 150, 250 by column and y 40, 120, 200 by row; each
    // must show its picture's colour, or the background for the missing item 2.
    const QPoint centre((i % 3) * 100 + 50, (i / 3) * 80 + 40);
    const QColor want =
        i + 1 == 2 ? viewer.backColor() : QColor(20 * (i + 1), 255 - 20 * (i + 1), 100);
    EXPECT_EQ(c.pixelColor(centre), want) << "cell " << i;
  }
}

// ---- the wheel ----

void wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A vertical wheel event of delta at (10, 10), with no pixel delta and no buttons held.
  const QPointF at(10, 10);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// From 1, two -120s go to 3 and three +120s come back through 1 to 5. Four -30s add up to -120 and
// step forward to 1, and three +50s step back to 5 on the third. With Ctrl, each 120 of delta is
// one zoom step of 2500, so -360 takes 12500 to 5000 without changing the selection.
TEST_F(Viewer, TheWheelStepsAsThePageKeysAndWithCtrlZoomsInFitNormal) {
  open(1);
  std::vector<int> shown;
  for (const int d : {-120, -120, 120, 120, 120, -30, -30, -30, -30, 50, 50, 50}) {
    wheel(&viewer, d);
    shown.push_back(host.selected);
  }
  // Towards the user as Page Down, away as Page Up, with wrap-around; small deltas add up.
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 2, 1, 5, 5, 5, 5, 1, 1, 1, 5}));

  host.zoom = kZoomOne;
  wheel(&viewer, 120, Qt::ControlModifier);
  EXPECT_EQ(host.zoom, 12500);
  wheel(&viewer, -360, Qt::ControlModifier);
  EXPECT_EQ(host.zoom, 5000);
  EXPECT_EQ(host.selected, 5);
  choose("Mnu_Fit(0)");  // Fit Auto: Ctrl and the wheel do nothing
  wheel(&viewer, 120, Qt::ControlModifier);
  EXPECT_EQ(host.zoom, 5000);
}

// ---- panning ----

// A large noise image, filled row by row.
QImage largeNoise(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  std::uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // A linear congruential generator with a fixed seed makes the same noise each run; alpha is
      // forced opaque and the colour takes bits 8 to 31 of the state.
      state = state * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (state >> 8);
    }
  }
  return image;
}

// `part` of `source` stretched to zoomedW x zoomedH: each pixel takes the source pixel under its
// centre.
QImage zoomedPart(const QImage& source, int zoomedW, int zoomedH, const QRect& part) {
  QImage out(part.size(), QImage::Format_RGB32);
  for (int y = 0; y < part.height(); ++y) {
    // The source row is the zoomed pixel's centre mapped back; e.g. 1500 rows zoomed to 15000 send
    // row 25 to floor(25.5 * 1500 / 15000) = floor(2.55) = 2.
    const int sy = static_cast<int>(std::floor((part.top() + y + 0.5) * source.height() / zoomedH));
    for (int x = 0; x < part.width(); ++x) {
      const int sx =
          static_cast<int>(std::floor((part.left() + x + 0.5) * source.width() / zoomedW));
      out.setPixel(x, y, source.pixel(sx, sy));
    }
  }
  return out;
}

TEST_F(Viewer, PanningAtZoomTenShowsTheZoomedImageRenderedFromTheSource) {
  // 1800 x 1500 at zoom 10: 18000 x 15000, more pixels than any image may have.
  viewer.resize(200, 150);
  DisplaySurface& s = host.surface_;
  const QImage source = largeNoise(1800, 1500);
  s.adoptSource(Dib::fromImage(source));
  // Rendered fitted Normal at kZoomMax for a 200 x 150 pane and then placed; the canvas must equal
  // the zoomed source pixel for pixel at the view's offset.
  ASSERT_TRUE(s.RenderFitted(QString(), 200, 150, FitMode::Normal, kZoomMax, Settings{}));
  s.ComputePlacement();
  viewer.clearCanvas();
  viewer.ViewerDraw(0, 0, Frm_Zoom::DrawMode::Full);
  const auto shows = [&] {
    return zoomedPart(source, s.ImageW, s.ImageH, QRect(s.ViewRect.left, s.ViewRect.top, 200, 150));
  };
  EXPECT_EQ(viewer.canvas(), shows());

  // Presses at the centre, moves by (dx, dy) with the left button held, and releases there.
  const auto dragBy = [&](int dx, int dy) {
    QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
    const QPointF to(100 + dx, 75 + dy);
    QMouseEvent move(QEvent::MouseMove, to, viewer.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&viewer, &move);
    QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, to.toPoint());
  };
  const int left = s.ViewRect.left, top = s.ViewRect.top;
  // An arrow pans by 80 here, twenty steps of four, and the canvas is rendered again for the new
  // offset.
  key(Qt::Key_Right);
  EXPECT_EQ(s.ViewRect.left, left + 80);
  EXPECT_EQ(viewer.canvas(), shows());
  // Down, then Left twice, then Up: a net 80 to the left, with the top back where it was.
  key(Qt::Key_Down);
  key(Qt::Key_Left);
  key(Qt::Key_Left);
  key(Qt::Key_Up);
  EXPECT_EQ(s.ViewRect.left, left - 80);
  EXPECT_EQ(s.ViewRect.top, top);
  EXPECT_EQ(viewer.canvas(), shows());
  // Dragging 37 to the right pans 37 to the left, from left - 80 to left - 117.
  dragBy(37, -21);
  EXPECT_EQ(s.ViewRect.left, left - 117);
  EXPECT_EQ(viewer.canvas(), shows());
  // End pans to the image's bottom, ImageH less the 150-pixel screen.
  key(Qt::Key_End);
  EXPECT_EQ(s.ViewRect.top, s.ImageH - 150);
  EXPECT_EQ(viewer.canvas(), shows());
  key(Qt::Key_Home);
  EXPECT_EQ(viewer.canvas(), shows());
  // Only the visible 200 x 150 part is kept as the surface, never the whole zoomed image.
  EXPECT_EQ(s.surface.size(), QSize(200, 150));
}

// Each case moves the view by (dx, dy) with a Scroll draw and expects exactly the canvas a full
// draw at the new offset would give; a 150-wide image stays centred across, and a 90-high one
// down.
TEST_F(Viewer, ScrollingDrawsTheSameAsAFullRedraw) {
  struct Case {
    int imageW, imageH, left, top, dx, dy;
  };
  const Case
      cases
          [] =
              {
                  {500, 400, 50, 60, 7, 0},
                  {500, 400, 50, 60, -9, 0},
                  {500, 400, 50, 60, 0, 11},
                  {500, 400, 50, 60, 0, -13},
                  {500, 400, 50, 60, 5, -3},
                  {500, 400, 50, 60, -17, 19},
                  {150, 400, 0, 60, 0, 12},
                  {150, 400, 0, 60, 0, -12},  // narrower: centred, scrolled vertically
                  {500, 90, 40, 0, 21, 0},
                  {500, 90, 40, 0, -21, 0},  // shorter
              };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.imageW << "x" << c.imageH << " by " << c.dx << "," << c.dy);
    panned(200, 150, c.imageW, c.imageH, c.left, c.top);
    // The starting full draw is checked as well, so a mismatch after scrolling comes from the
    // scroll step alone.
    ASSERT_EQ(viewer.canvas(), expectedView());
    viewer.ViewerDraw(c.dx, c.dy, Frm_Zoom::DrawMode::Scroll);
    EXPECT_EQ(host.surface_.ViewRect.left, c.left + c.dx);
    EXPECT_EQ(host.surface_.ViewRect.top, c.top + c.dy);
    EXPECT_EQ(viewer.canvas(), expectedView());
  }
}

TEST_F(Viewer, ArrowKeysMoveUpToTwentyStepsOfFourWhileTheViewStaysInside) {
  struct Case {
    Qt::Key key;
    int left, top;
    int wantLeft, wantTop;
  };
  // A 500 x 400 image on a 200 x 150 screen: the pan runs from 1 to 300 across and 250 down.
  const Case cases[] = {
      {Qt::Key_Left, 7, 50, 3, 50},     // one step, the next would leave the image
      {Qt::Key_Left, 4, 50, 4, 50},     // 0 is not inside
      {Qt::Key_Left, 100, 50, 20, 50},  // twenty steps
      {Qt::Key_Right, 297, 50, 297, 50}, {Qt::Key_Right, 296, 50, 300, 50},
      {Qt::Key_Right, 10, 50, 90, 50},   {Qt::Key_Up, 50, 9, 50, 1},
      {Qt::Key_Down, 50, 240, 50, 248},  {Qt::Key_Down, 50, 10, 50, 90},
  };
  // Each arrow takes as many 4-pixel steps as fit, up to twenty, keeping the offset within 1 to
  // 300 across and 1 to 250 down; e.g. from top 240, Down takes two steps to 248, as a third would
  // reach 252.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.left << "," << c.top);
    panned(200, 150, 500, 400, c.left, c.top);
    key(c.key);
    EXPECT_EQ(host.surface_.ViewRect.left, c.wantLeft);
    EXPECT_EQ(host.surface_.ViewRect.top, c.wantTop);
    EXPECT_EQ(viewer.canvas(), expectedView());
  }
}

// For a 400-high image, Home sets the top to 1 and End to 400 - 150 = 250; for a 100-high image
// both leave the top at 0 and the canvas unchanged.
TEST_F(Viewer, HomeAndEndMoveOnlyAnImageTallerThanTheScreen) {
  panned(200, 150, 300, 400, 50, 125);
  key(Qt::Key_Home);
  EXPECT_EQ(host.surface_.ViewRect.top, 1);
  EXPECT_EQ(viewer.canvas(), expectedView());
  key(Qt::Key_End);
  EXPECT_EQ(host.surface_.ViewRect.top, 250);
  EXPECT_EQ(viewer.canvas(), expectedView());

  panned(200, 150, 300, 100, 50, 0);
  const QImage before = viewer.canvas();
  for (Qt::Key k : {Qt::Key_Home, Qt::Key_End}) {
    key(k);
    EXPECT_EQ(host.surface_.ViewRect.top, 0);
    EXPECT_EQ(viewer.canvas(), before);
  }
}

TEST_F(Viewer, DraggingPansWithThePointerAndStopsAtTheImagesEdges) {
  // A move with the left button held and no press of its own, so the press at (100, 100) is the
  // drag's origin.
  const auto dragTo = [&](double x, double y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), viewer.mapToGlobal(QPointF(x, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &move);
  };
  panned(200, 150, 500, 400, 150, 125);
  QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  // The pointer moved by (-40, -10), so the view pans by (40, 10), from (150, 125) to (190, 135).
  dragTo(60, 90);
  EXPECT_EQ(host.surface_.ViewRect.left, 190);
  EXPECT_EQ(host.surface_.ViewRect.top, 135);
  EXPECT_EQ(viewer.canvas(), expectedView());

  // Far past the corner: the view stops at the image's far edges, and comes back at once.
  dragTo(-1000, -1000);
  EXPECT_EQ(host.surface_.ViewRect.left, 300);
  EXPECT_EQ(host.surface_.ViewRect.top, 250);
  // -990 is 10 right of -1000, and the view moves 10 back from 300, so the overshoot past the edge
  // was not kept.
  dragTo(-990, -1000);
  EXPECT_EQ(host.surface_.ViewRect.left, 290);
  QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

  // An image as wide as the screen does not move across.
  panned(200, 150, 200, 400, 0, 125);
  QTest::mousePress(&viewer, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  // Moving down by 20 pans the top from 125 to 145, while the left stays 0 because the image is no
  // wider than the screen.
  dragTo(40, 80);
  EXPECT_EQ(host.surface_.ViewRect.left, 0);
  EXPECT_EQ(host.surface_.ViewRect.top, 145);
  EXPECT_EQ(viewer.canvas(), expectedView());
}

// A 120-wide image centred on a 200-wide screen. With the tag set to kNoRepaint, the resize to 240
// and a repaint paint nothing. Once PaneW is 240 and the tag is cleared, one paint redraws the
// view from the surface, centred on the new width at x 60.
TEST_F(Viewer, LostCanvasIsDrawnAgainFromTheSurfaceUnlessHeldBack) {
  panned(200, 150, 120, 400, 0, 30);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  viewer.tag = kNoRepaint;
  viewer.resize(240, 150);  // loses the canvas, while held back
  QTest::qWait(20);
  ASSERT_EQ(viewer.size(), QSize(240, 150));
  const int held = viewer.paintCount();
  viewer.repaint();
  EXPECT_EQ(viewer.paintCount(), held);

  host.surface_.PaneW = 240;
  viewer.tag.clear();
  viewer.repaint();
  EXPECT_EQ(viewer.paintCount(), held + 1);
  EXPECT_EQ(viewer.canvas(), expectedView());
}

}  // namespace
}  // namespace corvane8
