// Journeys through the tagged list: files of one name tagged in two folders, listed with Ctrl+L
// from a third folder that has a file of that name too, and every file command used on one row.
// Each journey ends with the disk as it must be: the row's own file changed, never the one of
// the same name in the current folder.

#include "batch/file_ops.h"
#include "batch/frm_file_ops.h"
#include "browser/dir_tree.h"
#include "editing/clipboard_copy.h"
#include "editing/frm_crop.h"
#include "mainwin/edit_link.h"
#include "mainwin/file_commands.h"
#include "mainwin/file_ops_link.h"
#include "mainwin/file_op_dialog.h"
#include "mainwin/files_link.h"
#include "mainwin/preview_pane.h"
#include "tests/gui/journey_support.h"
#include "tests/gui/main_window_fixture.h"
#include "thumbs/cache_file.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

// Each fixture gets its own colour so that its picture can be recognised after a copy, conversion
// or crop. The last case starts its extra files at kSeedOther + 1.
constexpr int kSeedA = 0, kSeedB = 1, kSeedC = 2, kSeedOther = 3;

// Reads column 0 of every model row in model order. Duplicate names such as two "same.jpg" rows
// are kept, so the count of rows is checked as well.
QStringList names(const Frm_Main& w) {
  QStringList out;
  const QAbstractItemModel* m = w.fileList()->model();
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
  return out;
}

QString qPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Confirms every delete, answers Skip to every name conflict and drops error texts. The drag onto
// C therefore ends with nothing written rather than a question.
struct YesToFileOps : FileOpPrompts {
  bool confirmDelete(QWidget*, const QString&) override { return true; }
  ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
    return ConflictChoice::Skip;
  }
  void showError(QWidget*, const QString&) override {}
};

// Records each message the batch operations report, so a test can require none, or exactly one
// that starts with a given path. chooseFolder returns an empty folder and askCreateFolder always
// agrees.
struct BatchAnswers : FileOpsPrompts {
  bool askCreateFolder(const QString&) override { return true; }
  void invalidLocation(const QString& d, const QString&) override { messages << d; }
  void renameFailed(const QString& d) override { messages << d; }
  QString chooseFolder(const QString&) override { return {}; }
  void notConverted(const QStringList& lines) override { messages << lines; }
  QStringList messages;
};

// pics/A/same.jpg and pics/B/same.jpg tagged, pics/C (with its own same.jpg and other.jpg)
// listed, Ctrl+L pressed: the list shows A's row, then B's.
class TaggedJourney : public MainWindowTest {
 protected:
  // Four 160x120 fixtures with distinct seeds, plus an empty D that serves as the destination for
  // copies, conversions and crops.
  void SetUp() override {
    MainWindowTest::SetUp();
    normalWindow(1000, 700);
    showPanes(true, true, false);
    writeJpeg(pics_ / "A/same.jpg", kSeedA, {160, 120});
    writeJpeg(pics_ / "B/same.jpg", kSeedB, {160, 120});
    writeJpeg(pics_ / "C/same.jpg", kSeedC, {160, 120});
    writeJpeg(pics_ / "C/other.jpg", kSeedOther, {160, 120});
    fs::create_directories(pics_ / "D");
  }

  // C is listed with `rowsInC` rows; with `shownRowInC` that row of C is picked (its picture
  // shown) before Ctrl+L.
  std::unique_ptr<Frm_Main> taggedListFromC(Journey& j, int rowsInC = 2, int shownRowInC = -1) {
    // Each phase gets its own step name, so a failure while building the list says whether it
    // happened during tagging A, tagging B, listing C or Ctrl+L.
    j.step("tag A/same.jpg");
    auto w = loadedWindow((pics_ / "A").string(), 1);
    // Both prompt sets are installed before any command runs, so no real dialog can block the
    // test.
    w->files().setPrompts(std::make_unique<YesToFileOps>());
    w->fileOps().ops().setPrompts(batchAnswers_);
    tagRow(*w, 0);
    j.step("tag B/same.jpg");
    list(*w, pics_ / "B", 1);
    tagRow(*w, 0);
    j.step("list C");
    list(*w, pics_ / "C", rowsInC);
    // When asked, a row of C is shown first, so C's own same.jpg is in the preview at the moment
    // Ctrl+L replaces the list.
    if (shownRowInC >= 0) {
      pick(*w, shownRowInC);
      EXPECT_EQ(previewSeed(*w), kSeedC);
    }
    j.step("Ctrl+L in C");
    QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
    // The tagged list shows A's row and then B's, yet FolderX still names C. Any command that
    // built a path from the current folder and the row's name would therefore hit C/same.jpg.
    EXPECT_EQ(names(*w), (QStringList{"same.jpg", "same.jpg"}));
    EXPECT_EQ(w->listing().FolderX, (pics_ / "C").string());
    return w;
  }

  static void list(Frm_Main& w, const fs::path& folder, int rows) {
    w.browse().ListFolder(folder.string());
    // Waits up to 3 s for the model to reach the expected row count. An EXPECT rather than an
    // ASSERT lets the journey go on and report later failures too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.fileList()->model()->rowCount() == rows; }, 3000));
  }

  static void tagRow(Frm_Main& w, int listRow) {
    w.browse().selectListRow(listRow);
    // The row is selected first, because Ctrl+T acts on the selection.
    QTest::keyClick(w.fileList(), Qt::Key_T, Qt::ControlModifier);
  }

  // Clicks the row, as the user does, and waits for the preview to show its picture.
  static void pick(Frm_Main& w, int listRow) {
    QTreeView* view = w.fileList();
    // Sets the view's current row as a click would, then arms ItemClickArmed before calling
    // itemClick so that the call is handled as a user click.
    view->selectionModel()->setCurrentIndex(
        view->model()->index(listRow, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.browse().ItemClickArmed = true;
    w.browse().itemClick(listRow);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          // The wait compares the preview's tag row with the model row that belongs to this list
          // row, not with the list row itself. Rows of the tagged list and of the model need not
          // share numbers.
          return w.preview().surface().hasSurface() &&
                 w.preview().sourceTagRow() == w.browse().modelRowOfListRow(listRow);
        },
        3000));
  }

  // The seed of the picture the preview shows, told by the colour at its centre.
  static int previewSeed(Frm_Main& w) {
    // Returns -1 when no surface image exists.
    const QImage& s = w.preview().surface().surface;
    if (s.isNull()) return -1;
    const QColor shown = s.pixelColor(s.width() / 2, s.height() / 2);
    // The centre pixel matches a seed when each channel lies within 24 of that seed's colour. The
    // first of seeds 0 to 11 that matches wins, and -1 means none did.
    for (int seed = 0; seed < 12; ++seed) {
      const QColor c = seedColour(seed);
      if (std::abs(c.red() - shown.red()) <= 24 && std::abs(c.green() - shown.green()) <= 24 &&
          std::abs(c.blue() - shown.blue()) <= 24)
        return seed;
    }
    return -1;
  }

  // Clicks the row with the mouse, as the user does.
  static void clickWithMouse(Frm_Main& w, int listRow) {
    QTreeView* view = w.fileList();
    // Clicks the centre of the row's first cell through the viewport, so the click travels the
    // real mouse path instead of a direct call.
    const QRect cell = view->visualRect(view->model()->index(listRow, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  }

  static void selectAll(Frm_Main& w) {
    // Multi-selection is switched on first, so selectAll takes every row and not just one.
    w.browse().setMultiSelect(true);
    w.fileList()->selectAll();
  }

  BatchAnswers batchAnswers_;
};

TEST_F(TaggedJourney, F2OnARowRenamesThatRowsFileAndItStaysTagged) {
  Journey j(pics_);
  auto w = taggedListFromC(j);
  j.step("pick A's row");
  pick(*w, 0);
  EXPECT_EQ(previewSeed(*w), kSeedA);
  j.step("F2, a new name, OK");
  // F2 opens the rename dialog for the current row only, so one row is expected below.
  QTest::keyClick(w->fileList(), Qt::Key_F2);
  QApplication::processEvents();  // the dialog opens once the key is done
  Frm_FileOps& dialog = w->fileOps().dialog();
  ASSERT_TRUE(dialog.isVisible());
  ASSERT_EQ(dialog.ops().rows().size(), 1u);
  dialog.ops().editRow(0, QStringLiteral("renamed.jpg"));
  dialog.ops().ok();
  EXPECT_TRUE(batchAnswers_.messages.isEmpty()) << batchAnswers_.messages.join(u'\n').toStdString();
  // A's file is renamed in A. C's same.jpg is left alone even though C is the current folder.
  j.expectDisk({"A/same.jpg -> A/renamed.jpg"});
  EXPECT_EQ(names(*w), (QStringList{"renamed.jpg", "same.jpg"}));
  EXPECT_EQ(w->browse().pathOfModelRow(w->browse().modelRowOfListRow(0)),
            qPath(pics_ / "A/renamed.jpg"));

  j.step("Ctrl+L again: the renamed file is still tagged");
  // C is listed again and Ctrl+L pressed again. The list is rebuilt from the tags, which must now
  // carry the new name.
  list(*w, pics_ / "C", 2);
  QTest::keyClick(w->fileList(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(names(*w), (QStringList{"renamed.jpg", "same.jpg"}));
  j.step("A listed: its renamed file shows as tagged");
  list(*w, pics_ / "A", 1);
  // The test takes the icon key "dbdoc" as the mark of a tagged file in a folder listing.
  EXPECT_EQ(w->fileList()->model()->index(0, 0).data(ListingModel::IconKeyRole).toString(),
            QStringLiteral("dbdoc"));
  j.expectDisk({});
}

TEST_F(TaggedJourney, DeleteDragAndDropActOnTheRowsOwnFiles) {
  Journey j(pics_);
  auto w = taggedListFromC(j);
  j.step("delete B's row");
  pick(*w, 1);
  EXPECT_EQ(previewSeed(*w), kSeedB);
  // Delete works on the picked row, B's, and removes B/same.jpg. The list shrinks to A's row
  // alone.
  w->command(QStringLiteral("m_FileDelete"))->trigger();
  j.expectDisk({"- B/same.jpg"});
  EXPECT_EQ(names(*w), QStringList{"same.jpg"});

  j.step("drag A's row onto D with Ctrl: a copy");
  pick(*w, 0);
  QTreeWidgetItem* d = w->dirTree().openPath((pics_ / "D").string());
  ASSERT_NE(d, nullptr);
  // The drag data is built from the current selection, A's row. The unique_ptr owns it while
  // dropOnNode reads it.
  std::unique_ptr<QMimeData> drag(w->browse().selectedFilesData());
  ASSERT_NE(drag, nullptr);
  // Dropping with Ctrl held copies, so D gains a file with A/same.jpg's bytes.
  w->files().commands().dropOnNode(d, *drag, Qt::ControlModifier);
  j.expectDisk({"+ D/same.jpg = A/same.jpg"});
  EXPECT_EQ(names(*w), QStringList{"same.jpg"});

  j.step("drag A's row onto C, no key: a move that meets C's own same.jpg and skips it");
  QTreeWidgetItem* c = w->dirTree().openPath((pics_ / "C").string());
  ASSERT_NE(c, nullptr);
  drag.reset(w->browse().selectedFilesData());
  // With no key held the drop is a move. C already has a same.jpg, YesToFileOps answers Skip, and
  // so neither file changes and A's row stays listed.
  w->files().commands().dropOnNode(c, *drag, Qt::NoModifier);
  j.expectDisk({});
  EXPECT_EQ(names(*w), QStringList{"same.jpg"});
}

TEST_F(TaggedJourney, ConvertFromTheTaggedListReadsEachRowsFileAndNeverWritesOneOverAnother) {
  Journey j(pics_);
  auto w = taggedListFromC(j);
  Frm_FileOps& dialog = w->fileOps().dialog();
  FileOps& ops = dialog.ops();
  j.step("convert both rows to Png - 24bit where they lie");
  // Both tagged rows are selected, so the convert dialog opens with two rows.
  selectAll(*w);
  w->command(QStringLiteral("m_FileConvert"))->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.isVisible());
  ASSERT_EQ(ops.rows().size(), 2u);
  // The format index is the one this step's name calls Png - 24bit.
  ops.chooseFormat(5);
  ops.ok();
  // Finishes the run at once, so the disk is checked only after every row has been written.
  ops.finishRunNow();
  // Each row is read from its own folder and converted beside it. The colours then show that A's
  // and B's pictures, not C's, were the ones read.
  j.expectDisk({"+ A/same.png", "+ B/same.png"});
  EXPECT_EQ(pictureSeed(pics_ / "A/same.png"), kSeedA);
  EXPECT_EQ(pictureSeed(pics_ / "B/same.png"), kSeedB);
  EXPECT_TRUE(batchAnswers_.messages.isEmpty());

  j.step("convert both rows into D: the second is left out and said so");
  ops.chooseFormat(5);
  // Setting a single location D for both highlighted rows makes both targets D/same.png.
  ops.setLocationText(qPath(pics_ / "D"));
  ops.setHighlighted({0, 1});
  ops.ApplyLocationToSelected(true);
  ops.ok();
  ops.finishRunNow();
  // The first row is written to D. Because the same conversion gives the same bytes, the new file
  // equals A/same.png from the previous step. The second row would collide with it and is reported
  // instead.
  j.expectDisk({"+ D/same.png = A/same.png"});  // A's picture, as converted beside it
  ASSERT_EQ(batchAnswers_.messages.size(), 1);
  EXPECT_TRUE(batchAnswers_.messages[0].startsWith(qPath(pics_ / "B/same.jpg")))
      << batchAnswers_.messages[0].toStdString();
  dialog.closeButton()->click();
}

TEST_F(TaggedJourney, ThumbnailExportReadsEachRowsThumbnailFromItsOwnFolder) {
  // Thumbnails cached for the three same.jpg files, each its own bytes.
  {
    // The cache is filled in its own block, and Release runs before the window opens. Each folder
    // gets its own storage with its own bytes under the same name, so the exported bytes show
    // which folder each thumbnail was read from.
    ThumbCache cache;
    cache.setCacheDir(globals_.settings.CacheThumbsDir);
    fs::create_directories(globals_.settings.CacheThumbsDir.toStdString());
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Maintenance));
    for (const char* folder : {"A", "B", "C"}) {
      ASSERT_TRUE(
          cache.CreateFolderStorage(FolderKey(qPath(pics_ / folder)), CacheMode::Maintenance));
      const std::string bytes = std::string("thumbnail of ") + folder;
      ASSERT_TRUE(cache.WriteThumb(QStringLiteral("same.jpg"),
                                   reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size()));
      cache.Commit();
    }
    cache.Release();
  }
  Journey j(pics_);
  auto w = taggedListFromC(j);
  j.step("export both rows' thumbnails into D, B's under a name of its own");
  w->command(QStringLiteral("m_ExportThumb"))->trigger();
  QApplication::processEvents();
  FileOps& ops = w->fileOps().ops();
  ASSERT_EQ(ops.rows().size(), 2u);
  // Without a name of its own, B's export would also be D/TN-same.jpg, the name row 0 keeps.
  ops.editRow(1, QStringLiteral("TN-b.jpg"));
  ops.setLocationText(qPath(pics_ / "D"));
  ops.setHighlighted({0, 1});
  ops.ok();
  j.expectDisk({"+ D/TN-same.jpg", "+ D/TN-b.jpg"});
  // "thumbnail of A" and "thumbnail of B", never "thumbnail of C", prove that the thumbnails came
  // from each row's folder and not from the current folder.
  EXPECT_EQ(readFile(pics_ / "D/TN-same.jpg"), "thumbnail of A");
  EXPECT_EQ(readFile(pics_ / "D/TN-b.jpg"), "thumbnail of B");
  ops.close();
}

// Ctrl+L while C's own same.jpg is in the preview. The tagged list takes the rows that picture
// belonged to: from then on the preview shows the selected row's picture or nothing, and crop
// and Save act on the file whose picture is shown, A's, never C's.
TEST_F(TaggedJourney, AfterCtrlLThePreviewShowsTheSelectedRowsPictureAndEditsActOnItsFile) {
  struct Case {
    const char* name;
    std::vector<const char*> moreInC;  // files listed before C's same.jpg
    // True when the row shown in C lies past the last row the tagged list has. In that case Ctrl+L
    // leaves A's row selected.
    bool firstRowShown;                // the thumbnail focus lay beyond the tagged list's rows
  };
  const Case cases[] = {
      {"C's file at a row the tagged list has: nothing selected", {}, false},
      {"C's file beyond the tagged list's rows: A's row selected", {"a1.jpg", "a2.jpg"}, true},
  };
  // Extra files get seeds above the four fixtures' seeds, so none of them can be mistaken for A,
  // B, C or other.
  int seed = kSeedOther + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A and D as they were before the last case's Save and crop.
    writeJpeg(pics_ / "A/same.jpg", kSeedA, {160, 120});
    // Clears the previous case's crop out of D, so that this case's crop is again a new file.
    fs::remove_all(pics_ / "D");
    fs::create_directories(pics_ / "D");
    for (const char* name : c.moreInC) writeJpeg(pics_ / "C" / name, seed++, {160, 120});
    // With no extra files, C has 2 rows and same.jpg is row 1, after other.jpg. With a1.jpg and
    // a2.jpg, C has 4 rows and same.jpg is row 3.
    const int rowsInC = 2 + static_cast<int>(c.moreInC.size());
    const int sameRowInC = static_cast<int>(c.moreInC.size()) + 1;  // after "a.." and "other"
    const std::string cropName = "cut.jpg";
    const QString cropFile = qPath(pics_ / "D" / cropName);
    Journey j(pics_);
    // The preview holds C's same.jpg when Ctrl+L is pressed, which is the state this test sets out
    // to check.
    auto w = taggedListFromC(j, rowsInC, sameRowInC);
    EditLink& edit = w->editing();
    // Both actions are looked up once so that their enabled state can be followed across the
    // steps.
    QAction* save = w->command(QStringLiteral("m_FileSave"));
    QAction* copy = w->command(QStringLiteral("m_FileCopy"));

    if (c.firstRowShown) {
      j.step("after Ctrl+L: A's row selected, its picture shown");
      EXPECT_EQ(w->browse().selectedListRow(), 0);
      EXPECT_TRUE(QTest::qWaitFor([&] { return previewSeed(*w) == kSeedA; }, 3000))
          << "the preview shows picture " << previewSeed(*w);
    } else {
      // When nothing is selected, the picture C left in the preview must be dropped. Save and Copy
      // must then be disabled, or they would act on C's file.
      j.step("after Ctrl+L: nothing selected, nothing shown, nothing to save or copy");
      EXPECT_EQ(w->browse().selectedListRow(), -1);
      EXPECT_FALSE(w->preview().surface().hasSurface())
          << "the preview shows picture " << previewSeed(*w);
      EXPECT_TRUE(w->preview().shownPath().isEmpty());
      EXPECT_FALSE(save->isEnabled());
      EXPECT_FALSE(copy->isEnabled());
      j.step("click A's row");
      clickWithMouse(*w, 0);
      EXPECT_TRUE(QTest::qWaitFor([&] { return previewSeed(*w) == kSeedA; }, 3000))
          << "the preview shows picture " << previewSeed(*w);
    }
    EXPECT_EQ(w->preview().shownPath(), qPath(pics_ / "A/same.jpg"));
    EXPECT_TRUE(save->isEnabled());

    j.step("click A's row again, already selected: A's picture still");
    clickWithMouse(*w, 0);
    // A short pause gives any reaction to the repeated click time to take effect before the
    // preview is checked again.
    QTest::qWait(50);
    EXPECT_EQ(previewSeed(*w), kSeedA);
    EXPECT_EQ(w->preview().shownPath(), qPath(pics_ / "A/same.jpg"));

    j.step("crop into D");
    // The lambdas capture cropFile by reference. This is valid only while this loop iteration
    // lasts, which covers the crop step.
    edit.setSaveDialog([&](QWidget*) -> AskSavePath {
      return [&](const SaveDialogRequest&) { return std::optional<QString>(cropFile); };
    });
    w->command(QStringLiteral("m_EditCrop"))->trigger();
    ASSERT_TRUE(edit.crop().isVisible());
    EXPECT_EQ(edit.crop().session().shown().path, qPath(pics_ / "A/same.jpg"));
    edit.crop().findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    j.expectDisk({"+ D/" + cropName});
    EXPECT_EQ(pictureSeed(pics_ / "D" / cropName), kSeedA);
    // The crop dialog is closed before Save, so Save acts on the main window's shown picture.
    edit.crop().close();

    j.step("Save: A's file, with A's picture");
    QStringList asked;
    edit.setOverwriteQuestion([&](const QString& p) {
      asked << p;
      return true;
    });
    save->trigger();
    // The overwrite question names A's file, the one whose picture is shown, and not the
    // same-named file in C.
    EXPECT_EQ(asked, QStringList{qPath(pics_ / "A/same.jpg")});
    // Nothing was changed on screen: A's file already holds A's picture and is not written again.
    j.expectDisk({});
    EXPECT_EQ(pictureSeed(pics_ / "A/same.jpg"), kSeedA);
    // C's own same.jpg keeps its picture after the crop and the Save.
    EXPECT_EQ(pictureSeed(pics_ / "C/same.jpg"), kSeedC);
  }
}

// Records the arguments it is given instead of starting a program, and reports success.
class RecordingStarter : public ProgramStarter {
 public:
  bool start(const QString& program, const QStringList& arguments) override {
    static_cast<void>(program);
    files << arguments;
    return true;
  }
  QStringList files;
};

TEST_F(TaggedJourney, ClipboardDrawingProgramCropAndSaveUseTheRowsOwnPicture) {
  Journey j(pics_);
  auto w = taggedListFromC(j);
  EditLink& edit = w->editing();
  j.step("pick B's row, copy it to the clipboard");
  pick(*w, 1);
  ASSERT_EQ(previewSeed(*w), kSeedB);
  // The clipboard is cleared first, so the wait below can only end on the image this Copy puts
  // there.
  QApplication::clipboard()->clear();
  w->command(QStringLiteral("m_FileCopy"))->trigger();
  // The clipboard takes the picture once its bytes are made off the window's thread.
  ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::clipboard()->image().isNull(); }, 20000));
  const QImage pasted = QApplication::clipboard()->image();
  const QColor c = pasted.pixelColor(pasted.width() / 2, pasted.height() / 2);
  // A tolerance of 24 per channel, the same one previewSeed uses, absorbs JPEG error in the pasted
  // picture.
  EXPECT_LE(std::abs(c.red() - seedColour(kSeedB).red()), 24);
  EXPECT_LE(std::abs(c.green() - seedColour(kSeedB).green()), 24);
  EXPECT_LE(std::abs(c.blue() - seedColour(kSeedB).blue()), 24);

  j.step("the drawing program gets B's file");
  auto starter = std::make_unique<RecordingStarter>();
  // A raw pointer is kept before ownership moves into the edit link, so the recorded files can be
  // read afterwards.
  RecordingStarter* started = starter.get();
  edit.setStarter(std::move(starter));
  // With a drawing program set, the same Copy command hands the row's file path to the starter.
  // The setting is cleared afterwards, so later steps copy to the clipboard again.
  globals_.settings.DrawingProgram = QStringLiteral("/usr/bin/draw-something");
  w->command(QStringLiteral("m_FileCopy"))->trigger();
  EXPECT_EQ(started->files, QStringList{qPath(pics_ / "B/same.jpg")});
  globals_.settings.DrawingProgram.clear();
  j.expectDisk({});

  j.step("crop from A's row into D");
  pick(*w, 0);
  ASSERT_EQ(previewSeed(*w), kSeedA);
  edit.setSaveDialog([&](QWidget*) -> AskSavePath {
    return [&](const SaveDialogRequest&) {
      return std::optional<QString>(qPath(pics_ / "D/cut.jpg"));
    };
  });
  w->command(QStringLiteral("m_EditCrop"))->trigger();
  ASSERT_TRUE(edit.crop().isVisible());
  EXPECT_EQ(edit.crop().session().shown().path, qPath(pics_ / "A/same.jpg"));
  edit.crop().findChild<QPushButton*>(QStringLiteral("Command1"))->click();
  j.expectDisk({"+ D/cut.jpg"});
  EXPECT_EQ(pictureSeed(pics_ / "D/cut.jpg"), kSeedA);
  edit.crop().close();

  j.step("save A's row as C/same.jpg, over C's file");
  QStringList asked;
  edit.setOverwriteQuestion([&](const QString& p) {
    asked << p;
    return true;
  });
  // The size shown in A's row is taken before Save As, so the test can check that writing over C
  // did not change A's row.
  const QString sizeOfA = w->browse().cellText(0, ListingModel::ColSize);
  edit.setSaveDialog([&](QWidget*) -> AskSavePath {
    return [&](const SaveDialogRequest&) {
      return std::optional<QString>(qPath(pics_ / "C/same.jpg"));
    };
  });
  // Save As to C/same.jpg asks before overwriting C's path and writes A's picture there. The list
  // then gains a third row for C's file, at list row 2.
  w->command(QStringLiteral("m_FileSaveAs"))->trigger();
  EXPECT_EQ(asked, QStringList{qPath(pics_ / "C/same.jpg")});
  j.expectDisk({"~ C/same.jpg"});
  EXPECT_EQ(pictureSeed(pics_ / "C/same.jpg"), kSeedA);
  // A's row is A's file still, with its figures; C's file has a row of its own.
  EXPECT_EQ(w->browse().cellText(0, ListingModel::ColSize), sizeOfA);
  ASSERT_EQ(names(*w), (QStringList{"same.jpg", "same.jpg", "same.jpg"}));
  EXPECT_EQ(w->browse().pathOfModelRow(w->browse().modelRowOfListRow(2)),
            qPath(pics_ / "C/same.jpg"));

  j.step("save A's row over its own file");
  pick(*w, 0);
  asked.clear();
  // A plain Save of A's row asks about A's own path.
  w->command(QStringLiteral("m_FileSave"))->trigger();
  EXPECT_EQ(asked, QStringList{qPath(pics_ / "A/same.jpg")});
  // A's file already holds the picture shown, unchanged: it is not encoded again.
  j.expectDisk({});
  EXPECT_EQ(pictureSeed(pics_ / "A/same.jpg"), kSeedA);
}

}  // namespace
}  // namespace corvane8::test
