// The main window's tab-shaped frame: its outline, buttons and edges as numbers, and the frame on a
// real window: the shape following the caption and the size, the buttons' press and release,
// dragging and resizing, the window menu, and turning the frame off and on again.

#include "base/thread_globals.h"
#include "mainwin/custom_frame.h"
#include "mainwin/tab_frame.h"
#include "mainwin/thumb_engine.h"
#include "tests/gui/main_window_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

namespace corvane8 {
namespace {

using test::MainWindowTest;

constexpr FrameMetrics kMetrics{4, 4, 21, 18};  // a tab 23 high, 76 wide before the caption

// ---- the outline and its parts, without a window ----

TEST(TabFrame, TheTabFitsTheCaptionAndTheBodySpansTheWindow) {
  const TabPolygon shortTab = ComputeTabPolygon(kMetrics, 100.4, QSize(800, 600));
  EXPECT_EQ(shortTab.X, 176);  // 4 + 4 * 18 + 100.4, rounded
  EXPECT_EQ(shortTab.Y, 23);   // 21 + 4 - 2
  const std::array<QPoint, 7> expected{QPoint(0, 0),    QPoint(176, 0),   QPoint(176, 23),
                                       QPoint(800, 23), QPoint(800, 600), QPoint(0, 600),
                                       QPoint(0, 0)};
  EXPECT_EQ(shortTab.points, expected);

  // A long caption widens the tab by its extra width; the body stays the window's width.
  const TabPolygon longTab = ComputeTabPolygon(kMetrics, 400.6, QSize(800, 600));
  EXPECT_EQ(longTab.X, 477);
  EXPECT_EQ(longTab.points[3], QPoint(800, 23));
  EXPECT_EQ(longTab.points[4], QPoint(800, 600));

  const QRegion r = shortTab.region();
  struct Case {
    QPoint p;
    bool inside;
  };
  const Case cases[] = {{{0, 0}, true},      {{175, 0}, true},   {{176, 0}, false},
                        {{176, 22}, false},  {{799, 22}, false}, {{176, 23}, true},
                        {{799, 23}, true},   {{799, 599}, true}, {{800, 300}, false},
                        {{400, 600}, false}, {{0, 599}, true}};
  for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x() << "," << c.p.y();
}

TEST(TabFrame, ButtonsAndTheirHitTestSitAtTheTabsRightEnd) {
  const TabPolygon tab = ComputeTabPolygon(kMetrics, 100, QSize(800, 600));  // X = 176
  EXPECT_EQ(tabButtonRect(tab, TabButton::Minimise), QRect(136, 5, 12, 17));
  EXPECT_EQ(tabButtonRect(tab, TabButton::Maximise), QRect(148, 5, 12, 17));
  EXPECT_EQ(tabButtonRect(tab, TabButton::Close), QRect(160, 5, 12, 17));

  struct Case {
    QPoint p;
    TabButton on;
  };
  // Inside a button's span strictly; the top row and anything below the tab are no button's.
  const Case cases[] = {
      {{136, 10}, TabButton::None},     {{137, 10}, TabButton::Minimise},
      {{147, 10}, TabButton::Minimise}, {{148, 10}, TabButton::None},
      {{149, 2}, TabButton::Maximise},  {{159, 22}, TabButton::Maximise},
      {{171, 10}, TabButton::Close},    {{172, 10}, TabButton::None},
      {{150, 0}, TabButton::None},      {{150, 23}, TabButton::None},
      {{150, 300}, TabButton::None},    {{20, 10}, TabButton::None},
  };
  for (const Case& c : cases) EXPECT_EQ(tabButtonAt(tab, c.p), c.on) << c.p.x() << "," << c.p.y();
}

TEST(TabFrame, APressedButtonsGlyphMovesDownAndRight) {
  const TabPolygon tab = ComputeTabPolygon(kMetrics, 100, QSize(800, 600));
  struct Case {
    TabButton button;
    QRect raised, sunken;
  };
  const Case cases[] = {
      {TabButton::Minimise, QRect(138, 14, 8, 6), QRect(139, 15, 8, 6)},
      // The small window and the box grow by a pixel at the bottom as well.
      {TabButton::Maximise, QRect(150, 7, 8, 6), QRect(151, 8, 8, 7)},
      {TabButton::Close, QRect(162, 10, 8, 6), QRect(163, 11, 8, 7)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tabButtonGlyph(tab, c.button, TabLook::Raised), c.raised);
    EXPECT_EQ(tabButtonGlyph(tab, c.button, TabLook::Sunken), c.sunken);
  }
}

TEST(TabFrame, EdgesGrabbedForResizing) {
  const TabPolygon tab = ComputeTabPolygon(kMetrics, 100, QSize(800, 600));  // X 176, Y 23
  EXPECT_EQ(frameClientRect(tab, kMetrics), QRect(4, 25, 792, 571));
  struct Case {
    QPoint p;
    Qt::Edges edges;
  };
  const Case cases[] = {
      {{2, 300}, Qt::LeftEdge},
      {{797, 300}, Qt::RightEdge},
      {{400, 598}, Qt::BottomEdge},
      {{60, 1}, Qt::TopEdge},                        // the tab's top
      {{400, 24}, Qt::TopEdge},                      // the body's top beside the tab
      {{400, 10}, {}},                               // cut away beside the tab
      {{100, 12}, {}},                               // the caption moves the window
      {{400, 300}, {}},                              // inside
      {{790, 598}, Qt::BottomEdge | Qt::RightEdge},  // a corner reaches along the side
      {{797, 590}, Qt::BottomEdge | Qt::RightEdge},
      {{2, 2}, Qt::TopEdge | Qt::LeftEdge},
      {{790, 23}, Qt::TopEdge | Qt::RightEdge},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameEdgesAt(tab, kMetrics, c.p), c.edges) << c.p.x() << "," << c.p.y();
}

TEST(TabFrame, OnlyAReleaseOnThePressedButtonDoesItsWork) {
  const TabPolygon tab = ComputeTabPolygon(kMetrics, 100, QSize(800, 600));
  const QPoint close(165, 12), minimise(140, 12), caption(60, 12);
  struct Case {
    const char* what;
    QPoint press, release;
    bool pressedOnButton;
    TabButton sunkenWhilePressed, work;
  };
  const Case cases[] = {
      {"a click on close", close, close, true, TabButton::Close, TabButton::Close},
      {"close pressed, let go on the caption", close, caption, true, TabButton::Close,
       TabButton::None},
      {"close pressed, let go on minimise", close, minimise, true, TabButton::Close,
       TabButton::None},
      {"close pressed, let go in the body", close, QPoint(165, 300), true, TabButton::Close,
       TabButton::None},
      {"the caption pressed, let go on close", caption, close, false, TabButton::None,
       TabButton::None},
  };
  for (const Case& c : cases) {
    TabButtonClick click;
    EXPECT_EQ(click.press(tab, c.press), c.pressedOnButton) << c.what;
    EXPECT_EQ(click.sunken(), c.sunkenWhilePressed) << c.what;
    EXPECT_EQ(click.release(tab, c.release), c.work) << c.what;
    EXPECT_EQ(click.sunken(), TabButton::None) << c.what;
  }
  // A release with no press before it does nothing.
  TabButtonClick click;
  EXPECT_EQ(click.release(tab, close), TabButton::None);
}

// ---- the frame on the main window ----

struct IdleEngine : ThumbEngine {
  void startJob(const ThumbJobRequest&) override {}
};

class CustomFrameTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, true);
    normalWindow(800, 600);
    dir_.write("pics/a.jpg", "a");
    dir_.write("pics/b.jpg", "b");
  }

  std::unique_ptr<Frm_Main> window(bool frameOn) {
    globals_.settings.BeOS = frameOn;
    auto w = makeWindow(pics_.string());
    w->thumbPane().setThumbEngine(std::make_unique<IdleEngine>());
    w->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 2; }, 3000));
    return w;
  }

  static CustomFrame& frameOf(Frm_Main& w) {
    auto* f = w.findChild<CustomFrame*>();
    EXPECT_NE(f, nullptr);
    return *f;
  }

  // The tab the window should wear for its caption and size now.
  static TabPolygon expectedTab(const Frm_Main& w, const CustomFrame& f) {
    return ComputeTabPolygon(f.metrics(),
                             QFontMetricsF(w.font()).horizontalAdvance(w.windowTitle()), w.size());
  }

  static void expectFramed(const Frm_Main& w, const CustomFrame& f, const char* when) {
    const TabPolygon t = expectedTab(w, f);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint)) << when;
    EXPECT_EQ(f.tab().points, t.points) << when;
    EXPECT_EQ(w.mask(), t.region()) << when;
    // The window's contents sit inside the frame, below the tab.
    EXPECT_EQ(w.centralWidget()->geometry(), frameClientRect(t, f.metrics())) << when;
  }

  static void click(QWidget& w, QPoint press, QPoint release) {
    QTest::mousePress(&w, Qt::LeftButton, {}, press);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, release);
  }

  static QPoint centre(const CustomFrame& f, TabButton b) {
    return tabButtonRect(f.tab(), b).center();
  }
};

TEST_F(CustomFrameTest, TheShapeFollowsTheCaptionAndTheSize) {
  auto w = window(true);
  CustomFrame& f = frameOf(*w);
  EXPECT_TRUE(f.on());
  expectFramed(*w, f, "at load");

  const int shortX = f.tab().X;
  w->setWindowTitle(w->windowTitle() + QStringLiteral(" - a much longer caption for the tab"));
  expectFramed(*w, f, "after a longer caption");
  EXPECT_GT(f.tab().X, shortX + 100);

  w->resize(640, 480);
  expectFramed(*w, f, "after a resize");
  EXPECT_EQ(f.tab().points[4], QPoint(640, 480));
}

TEST_F(CustomFrameTest,
       TogglingTwiceRestoresTheFrameForTheCaptionAndSizeOfNowAndTheFolderStaysWatched) {
  auto w = window(true);
  CustomFrame& f = frameOf(*w);
  QAction* toggle = f.windowMenu()->findChild<QAction*>(QStringLiteral("CustomWindowsStyle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());

  toggle->trigger();
  EXPECT_FALSE(f.on());
  EXPECT_FALSE(globals_.settings.BeOS);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(w->mask().isEmpty());
  EXPECT_EQ(w->centralWidget()->geometry(), w->rect());
  EXPECT_TRUE(w->isVisible());

  // Changed while the frame is off.
  w->setWindowTitle(QStringLiteral("Corvane8 - a caption set while the frame was off"));
  w->resize(700, 500);

  toggle->trigger();
  EXPECT_TRUE(globals_.settings.BeOS);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(w->isVisible());
  expectFramed(*w, f, "turned on again");
  EXPECT_EQ(f.tab().points[3], QPoint(700, f.tab().Y));

  // The window was made again by the toolkit; what other programs do to the folder still shows.
  dir_.write("pics/new.jpg", "new");
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 3; }, 10000));
}

TEST_F(CustomFrameTest, TheTabsButtonsActOnlyWhenPressedAndLetGoOnThem) {
  auto w = window(true);
  CustomFrame& f = frameOf(*w);
  const QPoint close = centre(f, TabButton::Close);
  const QPoint caption(f.metrics().buttonWidth + 20, f.tab().Y / 2);

  // Pressed on close and let go on the caption: sunken while pressed, nothing closes.
  QTest::mousePress(w.get(), Qt::LeftButton, {}, close);
  EXPECT_EQ(f.sunkenButton(), TabButton::Close);
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, caption);
  EXPECT_EQ(f.sunkenButton(), TabButton::None);
  QTest::qWait(300);  // past the window's close delay
  EXPECT_TRUE(w->isVisible());

  // Maximise and restore.
  click(*w, centre(f, TabButton::Maximise), centre(f, TabButton::Maximise));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }, 2000));
  expectFramed(*w, f, "maximised");
  click(*w, centre(f, TabButton::Maximise), centre(f, TabButton::Maximise));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMaximized(); }, 2000));

  click(*w, centre(f, TabButton::Minimise), centre(f, TabButton::Minimise));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }, 2000));
  w->showNormal();

  click(*w, close, close);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 3000));
}

TEST_F(CustomFrameTest, DraggingTheTabMovesTheWindowAndTheEdgesResizeIt) {
  auto w = window(true);
  CustomFrame& f = frameOf(*w);
  const QPoint caption(f.metrics().buttonWidth + 20, f.tab().Y / 2);

  // Pressed on a button, a drag moves nothing.
  QPoint before = w->pos();
  QTest::mousePress(w.get(), Qt::LeftButton, {}, centre(f, TabButton::Minimise));
  QTest::mouseMove(w.get(), centre(f, TabButton::Minimise) + QPoint(30, 20));
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, centre(f, TabButton::Minimise) + QPoint(30, 20));
  EXPECT_EQ(w->pos(), before);
  EXPECT_FALSE(w->isMinimized());

  // The caption moves it (here the window moves itself: the offscreen desktop does not).
  QTest::mousePress(w.get(), Qt::LeftButton, {}, caption);
  QTest::mouseMove(w.get(), caption + QPoint(30, 20));
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, caption + QPoint(30, 20));
  EXPECT_EQ(w->pos(), before + QPoint(30, 20));

  // The bottom right corner resizes it, and the shape follows.
  const QSize size = w->size();
  const QPoint corner(size.width() - 2, size.height() - 2);
  QTest::mousePress(w.get(), Qt::LeftButton, {}, corner);
  QTest::mouseMove(w.get(), corner + QPoint(-50, -40));
  QTest::mouseRelease(w.get(), Qt::LeftButton, {}, corner + QPoint(-50, -40));
  EXPECT_EQ(w->size(), size - QSize(50, 40));
  expectFramed(*w, f, "after a resize from the corner");
}

TEST_F(CustomFrameTest, TheWindowMenuOpensFromTheTabTheBandAndAltSpace) {
  auto w = window(true);
  CustomFrame& f = frameOf(*w);
  QMenu* menu = f.windowMenu();
  const QPoint caption(f.metrics().buttonWidth + 20, f.tab().Y / 2);
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  QWidget* band = w->findChild<QWidget*>(QStringLiteral("Image1"));
  ASSERT_NE(band, nullptr);
  const Case cases[] = {
      {"right button on the tab",
       [&] { QTest::mousePress(w.get(), Qt::RightButton, {}, caption); }},
      {"right button on the band",
       [&] {
         QTest::mousePress(band, Qt::RightButton, {}, {5, 5});
       }},
      {"Alt+Space", [&] { QTest::keyClick(w->fileList(), Qt::Key_Space, Qt::AltModifier); }},
      // Space alone opens the folder history there; with Alt it is the window menu's.
      {"Alt+Space in the path box",
       [&] { QTest::keyClick(w->pathBox(), Qt::Key_Space, Qt::AltModifier); }},
  };
  for (const Case& c : cases) {
    menu->hide();
    c.open();
    EXPECT_TRUE(menu->isVisible()) << c.what;
  }
  menu->hide();
  // The band opens it with the frame off as well.
  f.setOn(false);
  QTest::mousePress(band, Qt::RightButton, {}, {5, 5});
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
}

}  // namespace
}  // namespace corvane8
