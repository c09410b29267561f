// The options dialog in a running window: how it opens and remembers its tab, that each control
// writes its setting on Apply and not before, that Cancel leaves the hive alone, that the sample
// is the grid's cell, and that the window follows an Apply at once.

#include "tests/gui/main_window_fixture.h"

#include "mainwin/options_link.h"
#include "mainwin/panes.h"
#include "mainwin/preview_pane.h"
#include "mainwin/thumb_jobs_engine.h"
#include "mainwin/thumb_pane.h"
#include "options/frm_options.h"
#include "options/options_sample.h"
#include "thumbs/cache_file.h"
#include "thumbs/grid_painter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

#include <fstream>

namespace corvane8::test {
namespace {

// Opens the options dialog in a full main window, drives its controls as a user would, and checks
// the hive file's bytes, the settings a next start would load, globals_.settings and the window's
// live state. OptionsDialogTest builds a 1000x700 window with all three panes and replaces the
// dialog's prompts: each confirmation is recorded and answered yes, each warning recorded, each
// colour pick returns pickedColour_. It can give the thumbnail pane a real ThumbJobsEngine. Tests
// open the dialog with F4 and end it with Cancel, OK or Apply; ref puts red in the low byte of a
// ColourRef.
constexpr ColourRef ref(int r, int g, int b) { return ColourRef(r | (g << 8) | (b << 16)); }

// The ASSERT only returns from this helper, so a failed save marks the test failed but lets it
// carry on.
void writePicture(const std::filesystem::path& file, QColor colour, QSize size = {64, 48}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
}

class OptionsDialogTest : public MainWindowTest {
 protected:
  // rows is the listing size to wait for; if it is not reached within 3 seconds the failure is
  // recorded and the window is returned anyway.
  std::unique_ptr<Frm_Main> window(int rows, bool realEngine = false) {
    normalWindow(1000, 700);
    showPanes(true, true, true);
    auto w = makeWindow(pics_.string());
    // The pane takes ownership of the engine; engine_ keeps a plain pointer so a test can later
    // wait for its worker thread to stop.
    if (realEngine) {
      auto engine = std::make_unique<ThumbJobsEngine>(w->thumbPane(), globals_);
      engine_ = engine.get();
      w->thumbPane().setThumbEngine(std::move(engine));
    }
    Frm_Options::Prompts prompts;
    // Answering yes lets destructive buttons go ahead; the question's text is kept for the test to
    // compare.
    prompts.confirm = [this](QWidget*, const QString& q) {
      questions_.push_back(q);
      return true;
    };
    prompts.warn = [this](QWidget*, const QString& t) { warnings_.push_back(t); };
    // Tests set pickedColour_ before clicking a colour button to choose what the picker hands
    // back.
    prompts.pickColour = [this](QWidget*, QColor, CustomColours&) { return pickedColour_; };
    w->options().setPrompts(prompts);
    w->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == rows; }, 3000));
    return w;
  }

  Frm_Options* open(Frm_Main& w) {
    // The result is whatever the options link holds after the key, null if nothing opened.
    QTest::keyClick(w.fileList(), Qt::Key_F4);
    return w.options().dialog();
  }

  template <typename W>
  static W* child(Frm_Options* d, const char* name) {
    // A wrong object name shows up as a failure that names it.
    auto* c = d->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  // The whole hive file as bytes, so any write at all is caught, not only a changed value.
  std::string hiveBytes() const { return readFile(dir_.path() / "user.reg"); }

  // Reads the hive into a fresh Settings, what the next start would see, independently of
  // globals_.settings.
  Settings loaded() {
    Settings s;
    LoadSettings(store_, s, env_);
    return s;
  }

  std::vector<QString> questions_;
  std::optional<QColor> pickedColour_;
  ThumbJobsEngine* engine_ = nullptr;
};

TEST_F(OptionsDialogTest, OpensFromTheWindowAndTheViewerOnTheTabLastShown) {
  for (const char* n : {"a.png", "b.png"}) writePicture(pics_ / n, Qt::red);
  auto w = window(2);
  // Shift+F4 does nothing.
  QTest::keyClick(w->fileList(), Qt::Key_F4, Qt::ShiftModifier);
  EXPECT_EQ(w->options().dialog(), nullptr);

  Frm_Options* d = open(*w);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->parentWidget(), w.get());
  EXPECT_EQ(d->size(), Frm_Options::kSize);
  EXPECT_EQ(d->windowTitle(), "Options");
  EXPECT_EQ(d->tabs()->currentIndex(), 0);
  EXPECT_TRUE(child<QPushButton>(d, "Btn_OK")->isDefault());
  // Only the page in front takes input; it sits where the dialog's layout puts it.
  EXPECT_TRUE(d->tabs()->widget(0)->isEnabled());
  EXPECT_FALSE(d->tabs()->widget(2)->isEnabled());
  EXPECT_EQ(d->tabs()->widget(0)->mapTo(d, QPoint(0, 0)), Frm_Options::kPagePos);
  d->tabs()->setCurrentIndex(2);
  EXPECT_TRUE(d->tabs()->widget(2)->isEnabled());
  EXPECT_FALSE(d->tabs()->widget(0)->isEnabled());
  d->clickCancel();
  QTest::qWait(10);
  EXPECT_EQ(w->options().dialog(), nullptr);
  // LastOptionTab counts from one: closing on index 2 stores 3, and the next opening shows index 2
  // again.
  EXPECT_EQ(w->options().LastOptionTab, 3);

  // The band's button 5 opens it again on that tab.
  auto* b5 = w->findChild<QWidget*>(QStringLiteral("TBtns(5)"));
  ASSERT_NE(b5, nullptr);
  QTest::mouseClick(b5, Qt::LeftButton, {}, QPoint(10, 10));
  d = w->options().dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tabs()->currentIndex(), 2);
  d->tabs()->setCurrentIndex(1);
  // Closing without Cancel still records the tab: index 1 is stored as 2.
  d->close();  // the window's own close button
  QTest::qWait(10);
  EXPECT_EQ(w->options().LastOptionTab, 2);

  // The viewer's F4 opens the dialog owned by the viewer.
  w->browse().selectListRow(0);
  // Return on the selected row opens the viewer; its F4 reaches the same options link and reuses
  // the stored tab.
  QTest::keyClick(w->fileList(), Qt::Key_Return);
  ASSERT_TRUE(w->viewerOpen());
  QTest::keyClick(&w->viewer(), Qt::Key_F4);
  d = w->options().dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parentWidget(), &w->viewer());
  EXPECT_EQ(d->tabs()->currentIndex(), 1);
  d->clickCancel();
  QTest::keyClick(&w->viewer(), Qt::Key_Escape);
}

// One control moved, its effect checked on what the next start would load.
struct ControlCase {
  const char* what;
  int tab;
  std::function<void(Frm_Options*)> act;
  // Must be false on the settings before act, and true on both the reloaded and the live settings
  // after Apply.
  std::function<bool(const Settings&)> stored;
};

TEST_F(OptionsDialogTest, EachControlWritesItsSettingOnApplyAndNotBefore) {
  writePicture(pics_ / "a.png", Qt::red);
  auto w = window(1);
  // Every colour button's pick returns this colour, compared below as picked.
  pickedColour_ = QColor(11, 22, 33);
  const auto slider = [](const char* name, int v) {
    return [=](Frm_Options* d) { child<QSlider>(d, name)->setValue(v); };
  };
  const auto click = [](const char* name) {
    return [=](Frm_Options* d) { child<QAbstractButton>(d, name)->click(); };
  };
  const ColourRef picked = ref(11, 22, 33);
  // Each predicate checks every field its control moves: the size scroll bar at 120 must also
  // bring the height to 90, and the frame slider sets both margins.
  const ControlCase cases[] = {
      {"transition", 0, [](Frm_Options* d) { child<QListWidget>(d, "List1")->setCurrentRow(4); },
       [](const Settings& s) { return s.E_Index == TransitionEffect::CurtainHorizontalFromEdge; }},
      {"iterations", 0, slider("Slider1(0)", 33), [](const Settings& s) { return s.E_Iter == 33; }},
      {"delay", 0, slider("Slider1(1)", 44), [](const Settings& s) { return s.E_Delay == 44; }},
      {"view colour", 0, click("Btn_ViewColor"),
       [=](const Settings& s) { return s.ViewColor == picked; }},
      {"size", 1, [](Frm_Options* d) { child<QScrollBar>(d, "HScroll1")->setValue(120); },
       [](const Settings& s) { return s.ThumbW == 120 && s.ThumbH == 90; }},
      {"aspect", 1, click("Opt_Aspect(1)"),
       [](const Settings& s) { return s.ThumbW == 72 && s.ThumbH == 96; }},
      {"captions and frame", 1,
       [](Frm_Options* d) {
         child<QCheckBox>(d, "Chk_ThumbCaption")->click();
         child<QSlider>(d, "Slider_Frame")->setValue(6);
       },
       [](const Settings& s) { return !s.ShowCaption && s.MarginW == 6 && s.MarginH == 6; }},
      {"frame colour", 1, click("Btn_ThumbColors(0)"),
       [=](const Settings& s) { return s.ThumbColorFrame == picked; }},
      {"back colour", 1, click("Btn_ThumbColors(1)"),
       [=](const Settings& s) { return s.ThumbColor == picked; }},
      {"text colour", 1, click("Btn_ThumbColors(2)"),
       [=](const Settings& s) { return s.ThumbColorText == picked; }},
      {"cache", 1, click("Chk_Cache"), [](const Settings& s) { return !s.CacheThumbs; }},
      {"quality", 1, click("Chk_Quality"), [](const Settings& s) { return !s.E_Quality; }},
      {"storage location", 1,
       [this](Frm_Options* d) {
         auto* text = child<QLineEdit>(d, "Text1");
         text->clear();
         QTest::keyClicks(text, QString::fromStdString((dir_.path() / "other").string()));
       },
       [this](const Settings& s) {
         return s.CacheThumbsDir == QString::fromStdString((dir_.path() / "other").string());
       }},
      {"file type unticked", 2,
       [](Frm_Options* d) {
         auto* list = child<QListWidget>(d, "List_FTypes");
         list->findItems(QStringLiteral("GIF"), Qt::MatchExactly)[0]->setCheckState(Qt::Unchecked);
       },
       [](const Settings& s) {
         return std::find(s.FileTypes.begin(), s.FileTypes.end(), QStringLiteral("GIF")) ==
                s.FileTypes.end();
       }},
      {"file type added", 2,
       [](Frm_Options* d) {
         // Typing into Txt_Addtype and pressing Btn_Addtype adds jpeg to the list, which Apply
         // writes with the other types.
         QTest::keyClicks(child<QLineEdit>(d, "Txt_Addtype"), QStringLiteral("jpeg"));
         child<QPushButton>(d, "Btn_Addtype")->click();
       },
       [](const Settings& s) {
         return std::find(s.FileTypes.begin(), s.FileTypes.end(), QStringLiteral("jpeg")) !=
                s.FileTypes.end();
       }},
      {"thread mode", 2, click("Opt_Threads(0)"),
       [](const Settings& s) { return s.ThreadMode == ThumbThreadMode::SingleThread; }},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.what);
    Frm_Options* d = open(*w);
    ASSERT_NE(d, nullptr);
    d->tabs()->setCurrentIndex(c.tab);
    const Settings before = loaded();
    // A case whose setting already holds would pass without the control doing anything, so the
    // loop stops there.
    ASSERT_FALSE(c.stored(before));
    const std::string bytes = hiveBytes();
    c.act(d);
    // Moving a control alone changes neither the hive file nor the live settings.
    EXPECT_EQ(hiveBytes(), bytes);
    EXPECT_FALSE(c.stored(globals_.settings));
    child<QPushButton>(d, "Btn_Apply")->click();
    // After Apply the change is both written to the hive and copied into the live record.
    EXPECT_TRUE(c.stored(loaded()));
    EXPECT_TRUE(c.stored(globals_.settings));
    d->clickCancel();
    QTest::qWait(5);
    // Put the hive and the record back for the next case.
    SaveSettings(store_, before);
    globals_.settings = loaded();
  }
  // No control in the table warns on Apply.
  EXPECT_TRUE(warnings_.empty());

  // The window's own values: the columns beside the preview and the image information.
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QSlider>(d, "Slider_TRows")->setValue(3);
  d->tabs()->setCurrentIndex(2);
  child<QCheckBox>(d, "Chk_ShowInfo")->click();
  // 2 columns is the starting value; neither window value changes until Apply.
  EXPECT_EQ(w->panes().ThumbsRow, 2);
  EXPECT_FALSE(w->preview().doImageInfo());
  child<QPushButton>(d, "Btn_Apply")->click();
  EXPECT_EQ(w->panes().ThumbsRow, 3);
  EXPECT_TRUE(w->preview().doImageInfo());
  d->clickCancel();
}

TEST_F(OptionsDialogTest, CancelLeavesTheHiveFileUnchangedByteForByte) {
  writePicture(pics_ / "a.png", Qt::red);
  auto w = window(1);
  // The hive is written once first, so its bytes match the live settings and any write made on
  // Cancel would show.
  SaveSettings(store_, globals_.settings);
  const std::string bytes = hiveBytes();
  const Settings live = globals_.settings;
  pickedColour_ = QColor(1, 2, 3);
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QScrollBar>(d, "HScroll1")->setValue(160);
  child<QCheckBox>(d, "Chk_ThumbCaption")->click();
  child<QPushButton>(d, "Btn_ThumbColors(1)")->click();
  child<QCheckBox>(d, "Chk_Cache")->click();
  d->tabs()->setCurrentIndex(2);
  child<QRadioButton>(d, "Opt_Threads(0)")->click();
  QTest::keyClicks(child<QLineEdit>(d, "Txt_Addtype"), QStringLiteral("xyz"));
  child<QPushButton>(d, "Btn_Addtype")->click();
  d->tabs()->setCurrentIndex(0);
  child<QSlider>(d, "Slider1(0)")->setValue(9);
  // Here Cancel is the dialog's own button, where other tests use clickCancel.
  child<QPushButton>(d, "Btn_Cancel")->click();
  QTest::qWait(5);
  EXPECT_EQ(w->options().dialog(), nullptr);
  EXPECT_EQ(hiveBytes(), bytes);
  // Settings compare as a whole, so a change left in the live record by any control above fails.
  EXPECT_EQ(globals_.settings, live);
}

TEST_F(OptionsDialogTest, CaptionKindAndFastCacheActAtOnceAndOutliveCancel) {
  writePicture(pics_ / "a.png", Qt::red);
  auto w = window(1);
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QRadioButton>(d, "Opt_Caption(1)")->click();
  child<QCheckBox>(d, "Chk_Trans")->click();
  EXPECT_EQ(w->thumbPane().grid().CaptionIndex, 1);
  EXPECT_TRUE(globals_.FastCache);
  d->clickCancel();
  QTest::qWait(5);
  EXPECT_EQ(w->thumbPane().grid().CaptionIndex, 1);
  EXPECT_TRUE(globals_.FastCache);
  // The next opening starts at File Size and an unticked Fast Cache box all the same.
  d = open(*w);
  EXPECT_TRUE(child<QRadioButton>(d, "Opt_Caption(0)")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(d, "Chk_Trans")->isChecked());
  d->clickCancel();
}

TEST_F(OptionsDialogTest, TheSampleIsAGridCellDrawnWithTheDialogsValues) {
  writePicture(pics_ / "a.png", Qt::red);
  auto w = window(1);
  pickedColour_ = QColor(200, 30, 40);
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QScrollBar>(d, "HScroll1")->setValue(104);
  child<QCheckBox>(d, "Chk_ThumbCaption")->click();
  child<QSlider>(d, "Slider_Frame")->setValue(7);
  child<QPushButton>(d, "Btn_ThumbColors(0)")->click();

  // The same cell, drawn by a grid of its own from values set here.
  Settings s = globals_.settings;
  // The values the dialog was set to above: 104 wide with 78 high, and frame 7 on both margins.
  s.ThumbW = 104;
  s.ThumbH = 78;
  s.MarginW = 7;
  s.MarginH = 7;
  s.ShowCaption = false;
  s.ThumbColorFrame = ref(200, 30, 40);
  const QFont font = d->findChild<QWidget*>(QStringLiteral("Pic_Thumb"))->font();
  // The cell is the thumbnail plus 7 pixels of frame each side, 104 + 14 = 118 by 78 + 14 = 92,
  // first filled with the frame colour.
  QImage cell(s.ThumbW + 14, s.ThumbH + 14, QImage::Format_RGB32);
  cell.fill(colourOf(s.ThumbColorFrame));
  {
    // One item with a fixed name and size caption and no image bytes.
    struct One : GridContent {
      std::int32_t count() const override { return 1; }
      QString name(std::int32_t) const override { return QStringLiteral("Image001.jpg"); }
      QString caption2(std::int32_t) const override { return QStringLiteral("1,250.6 KB"); }
      std::span<const std::uint8_t> slot(std::int32_t) const override { return {}; }
    } one;
    ThumbGrid grid;
    grid.setSettings(s);
    grid.makeCellSurface();
    ThumbBoxState box;
    box.width = cell.width();
    box.height = cell.height();
    box.FocusIndex = -1;
    GridScrollBar scroll;
    QPainter p(&cell);
    grid.PaintThumbGrid(p, box, 0, one, scroll, font);
  }
  const QImage& sample = d->sampleImage();
  // The label area is left out of the comparison; every other pixel must match exactly.
  const QRect label = sampleLabelRect(s, font);
  int differing = 0;
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x)
      if (!label.contains(x, y)) differing += sample.pixel(x, y) != cell.pixel(x, y);
  EXPECT_EQ(differing, 0);

  // A click on the image box picks the back colour's button; a double click presses it.
  pickedColour_ = QColor(5, 6, 7);
  // 7 + 50, 7 + 30 lies inside the image box, 7 pixels of frame in from the sample's corner.
  d->sampleClicked(QPoint(7 + 50, 7 + 30));
  d->sampleDoubleClicked();
  EXPECT_EQ(d->session().model().colour(ThumbColour::Back), ref(5, 6, 7));
  d->clickCancel();
}

TEST_F(OptionsDialogTest, ASizeChangeReLaysTheRunningGridAndRemakesItsThumbnails) {
  for (const char* n : {"a.png", "b.png", "c.png"}) writePicture(pics_ / n, Qt::blue, {300, 200});
  // Thumbnails made anew rather than read back from the cache at their old size.
  globals_.settings.CacheThumbs = false;
  auto w = window(3, true);
  const auto thumbnailWidth = [&] {
    const std::span<const std::uint8_t> bytes = w->thumbPane().thumbEngine().thumbnail(1);
    return QImage::fromData(bytes.data(), int(bytes.size())).width();
  };
  // Up to 20 seconds for the second thumbnail to come out 72 wide, the starting size, and for the
  // grid to exist.
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailWidth() == 72 && w->thumbPane().gridExists(); },
                              20000));
  const int stripBefore = w->panes().thumbStripWidth();
  // Two columns of the cell width plus 20, then the scroll column: (72 + 20) * 2 = 184 plus
  // kScrollColumn.
  EXPECT_EQ(stripBefore, (72 + 20) * 2 + Frm_Main::kScrollColumn);
  EXPECT_EQ(w->thumbPane().box(0)->width(), stripBefore);

  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QScrollBar>(d, "HScroll1")->setValue(120);
  child<QPushButton>(d, "Btn_OK")->click();
  // OK re-lays the strip at once, (120 + 20) * 2 = 280 plus the column, and the first box follows
  // it; the thumbnails are remade in the background.
  EXPECT_EQ(w->panes().thumbStripWidth(), (120 + 20) * 2 + Frm_Main::kScrollColumn);
  EXPECT_EQ(w->thumbPane().box(0)->width(), w->panes().thumbStripWidth());
  EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnailWidth() == 120; }, 20000));
  // The cell surface becomes 120 wide and the new height 90 plus 30 high.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w->thumbPane().grid().cellSurface().size() == QSize(120, 90 + 30); }, 5000));
  // The worker's thread ends before the window goes.
  w->thumbPane().releaseWorker();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !engine_->driver().workerRunning(); }, 10000));
}

TEST_F(OptionsDialogTest, UntickingATypeListsTheFolderAgainWithoutIt) {
  writePicture(pics_ / "a.png", Qt::red);
  writePicture(pics_ / "b.bmp", Qt::red);
  auto w = window(2);
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(2);
  child<QListWidget>(d, "List_FTypes")
      ->findItems(QStringLiteral("PNG"), Qt::MatchExactly)[0]
      ->setCheckState(Qt::Unchecked);
  child<QPushButton>(d, "Btn_OK")->click();
  // Only b.bmp is listed once PNG is unticked, 2 rows down to 1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 1; }, 3000));
}

TEST_F(OptionsDialogTest, DeletingTheFolderCacheKeepsEveryOtherFolders) {
  writePicture(pics_ / "a.png", Qt::red);
  // No thumbnails are written meanwhile: what the cache holds is what this test put there.
  globals_.settings.CacheThumbs = false;
  const QString cacheDir = globals_.settings.CacheThumbsDir;
  const QString here = QString::fromStdString(pics_.string());
  const QString elsewhere = QString::fromStdString((dir_.path() / "elsewhere").string());
  {
    // Both this folder and another get a stored thumbnail before the window opens; the four bytes
    // only need to be found by HasThumb.
    ThumbCache c;
    c.setCacheDir(cacheDir);
    ASSERT_TRUE(c.CreateCacheRoot(CacheMode::Maintenance));
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    for (const QString& folder : {here, elsewhere}) {
      ASSERT_TRUE(c.CreateFolderStorage(FolderKey(folder), CacheMode::Maintenance));
      ASSERT_TRUE(c.WriteThumb(QStringLiteral("a.png"), bytes, sizeof bytes));
      c.Commit();
    }
    c.Release();
  }
  auto w = window(1);
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  child<QPushButton>(d, "Btn_TCache")->click();
  // The button asks once, naming this folder, and the recorded yes lets the deletion go ahead; the
  // button stays usable afterwards.
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], QStringLiteral("This will delete the cache for ") + here +
                               QStringLiteral("\nContinue deleting this cache?"));
  EXPECT_TRUE(child<QPushButton>(d, "Btn_TCache")->isEnabled());
  d->clickCancel();

  ThumbCache c;
  c.setCacheDir(cacheDir);
  ASSERT_TRUE(c.OpenCacheRoot(CacheMode::RendererReadOnly));
  // Only this folder's storage is gone; the other still opens and still holds its thumbnail.
  EXPECT_FALSE(c.OpenFolderStorage(FolderKey(here), CacheMode::RendererReadOnly));
  ASSERT_TRUE(c.OpenFolderStorage(FolderKey(elsewhere), CacheMode::RendererReadOnly));
  EXPECT_TRUE(c.HasThumb(QStringLiteral("a.png")));
  c.Release();
}

TEST_F(OptionsDialogTest, AnUnusableCacheFolderIsReportedAndTheOldOneStaysInUse) {
  writePicture(pics_ / "a.png", Qt::red);
  auto w = window(1);
  const QString old = globals_.settings.CacheThumbsDir;
  // A plain file named blocker, so no folder can be made below it.
  std::ofstream(dir_.path() / "blocker") << "x";
  Frm_Options* d = open(*w);
  d->tabs()->setCurrentIndex(1);
  auto* text = child<QLineEdit>(d, "Text1");
  text->clear();
  QTest::keyClicks(text, QString::fromStdString((dir_.path() / "blocker" / "sub").string()));
  child<QPushButton>(d, "Btn_Apply")->click();
  // Apply warns once, naming the bad path, and puts the old folder back in the text box, the live
  // settings and the hive.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_THAT(warnings_[0].toStdString(), testing::HasSubstr("blocker"));
  EXPECT_EQ(text->text(), old);
  EXPECT_EQ(globals_.settings.CacheThumbsDir, old);
  EXPECT_EQ(loaded().CacheThumbsDir, old);
  d->clickCancel();
}

}  // namespace
}  // namespace corvane8::test
