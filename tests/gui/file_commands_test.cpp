/*
 * Drives the main window's file and folder commands against a real temporary folder, then checks
 * the disk, the file list, the listing totals, the folder tree and the thumbnail cache. The
 * fixture builds a loaded window, sends its messages into messages_, and swaps in FakePrompts so
 * confirmations and conflict questions are answered without dialogs while questions and errors are
 * recorded. Folder commands take their node from setCommandTarget; FolderCommand then opens a
 * label editor, which finishEdit fills and closes. Drag cases build URL mime data, call dragOver
 * and dropOnNode with modifier keys, and compare the proposed action and the result against tables
 * of cases.
 */
#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/file_commands.h"
#include "mainwin/files_link.h"
#include "mainwin/panes.h"
#include "tests/gui/main_window_fixture.h"
#include "thumbs/cache_file.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QTreeWidget>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

// Answers the questions as told and remembers what was asked and shown.
class FakePrompts : public FileOpPrompts {
 public:
  // `yes` is the fixed answer to every delete confirmation and never changes after construction.
  explicit FakePrompts(bool yes) : yes_(yes) {}
  // Records each question in order, so a test can check how many were asked and their wording,
  // then gives the fixed answer.
  bool confirmDelete(QWidget*, const QString& text) override {
    questions.push_back(text);
    return yes_;
  }
  // Every name conflict is skipped and nothing is recorded, so a drop onto a taken name leaves
  // both files as they were; the bool out parameter is left untouched.
  ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
    return ConflictChoice::Skip;
  }
  // Errors are only collected; cases that expect a clean run check that this stays empty.
  void showError(QWidget*, const QString& text) override { errors.push_back(text); }
  std::vector<QString> questions;
  std::vector<QString> errors;

 private:
  bool yes_;
};

class FileCommandsTest : public MainWindowTest {
 protected:
  // One message as it reached the sink: its text, whether it was flagged critical, and whether it
  // asked for the application title; the failure cases check all three.
  struct Message {
    QString text;
    bool critical;
    bool appTitle;
  };

  // Passes pics_ and `rows` to loadedWindow, then points the window's message sink at messages_
  // before returning, so every message from the window is kept; messages_ is not cleared here, so
  // looping cases clear it themselves.
  std::unique_ptr<Frm_Main> window(int rows) {
    auto w = loadedWindow(pics_.string(), rows);
    w->files().setMessageSink([this](const QString& t, bool c, bool a) {
      messages_.push_back({t, c, a});
    });
    return w;
  }

  // Gives a new FakePrompts to the window and returns a reference to it, which can be used only
  // while the window still holds those prompts.
  FakePrompts& usePrompts(Frm_Main& w, bool yes) {
    auto p = std::make_unique<FakePrompts>(yes);
    FakePrompts& ref = *p;
    w.files().setPrompts(std::move(p));
    return ref;
  }

  // Types `text` into the label editor the command opened and ends the edit with `key`.
  static void finishEdit(Frm_Main& w, const QString& text, int key = Qt::Key_Return) {
    QLineEdit* edit = nullptr;
    // Polls for up to 2000 ms because the editor can appear after the command returns; the
    // assignment inside the lambda hands the found editor out to `edit`.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (edit = w.folderTree()->findChild<QLineEdit*>()); }, 2000));
    // Setting the text and then sending the key to the editor itself lets Return commit and Escape
    // cancel, as a user's keystroke would.
    edit->setText(text);
    QTest::keyClick(edit, static_cast<Qt::Key>(key));
    // Lets the handlers of the finished edit run before the caller inspects the disk or the tree.
    QCoreApplication::processEvents();
    // The closed editor goes now, so that the next edit finds its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens the tree down to `p` and returns its node; callers assert it is not null before they use
  // it.
  QTreeWidgetItem* nodeOf(Frm_Main& w, const fs::path& p) {
    return w.dirTree().openPath(p.string());
  }

  // Every message sent to the sink since the window was made, in arrival order.
  std::vector<Message> messages_;
};

TEST_F(FileCommandsTest, DeletingSelectedFilesRemovesExactlyThoseRowsAndLowersTheTotals) {
  // The same rows 0, 2 and 3 (a, c and d) are deleted twice, once with the confirmation accepted
  // and once declined, on freshly written files each time.
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "confirmed" : "declined");
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
      dir_.write(std::string("pics/") + n, std::string(1000, 'x'));
    auto w = window(5);
    FakePrompts& prompts = usePrompts(*w, accepted);
    // Panel 3's text is saved before the delete so that a change in the totals shown there can be
    // detected.
    const QString panelBefore = w->panelText(3);
    QAbstractItemModel* m = w->fileList()->model();
    // Extended selection lets the three rows, which are not next to each other, be selected
    // together.
    w->fileList()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const int r : {0, 2, 3})
      w->fileList()->selectionModel()->select(
          m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    w->command(QStringLiteral("m_FileDelete"))->trigger();

    // Exactly one question is asked, whatever the answer.
    ASSERT_EQ(prompts.questions.size(), 1u);
    // The question gives the number of selected rows and says that the delete is permanent.
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("3 items")));
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("permanently")));
    std::vector<std::string> rows;
    // Rows are read back by their first-column text so that the survivors and their order can be
    // compared exactly.
    for (int r = 0; r < m->rowCount(); ++r)
      rows.push_back(m->index(r, 0).data().toString().toStdString());
    if (accepted) {
      EXPECT_EQ(rows, (std::vector<std::string>{"b.jpg", "e.jpg"}));
      EXPECT_EQ(w->listing().ListedCount, 2);
      EXPECT_EQ(w->listing().ListedBytes, 2000);
      EXPECT_NE(w->panelText(3), panelBefore);
      EXPECT_TRUE(w->panelText(3).contains(QStringLiteral("2"))) << w->panelText(3).toStdString();
      for (const char* n : {"a.jpg", "c.jpg", "d.jpg"}) EXPECT_FALSE(fs::exists(pics_ / n)) << n;
    } else {
      EXPECT_EQ(rows.size(), 5u);
      EXPECT_EQ(w->panelText(3), panelBefore);
      for (const char* n : {"a.jpg", "c.jpg", "d.jpg"}) EXPECT_TRUE(fs::exists(pics_ / n)) << n;
    }
    // b.jpg was never selected, so it remains in both passes.
    EXPECT_TRUE(fs::exists(pics_ / "b.jpg"));
    EXPECT_TRUE(prompts.errors.empty());
    // Empties pics_ but creates it again, so the next pass writes into a folder that exists.
    fs::remove_all(pics_);
    fs::create_directories(pics_);
  }
}

TEST_F(FileCommandsTest, NewFolderAndRenameByLabelEditShowTheirFailureMessages) {
  // Taken is the clashing name for both kinds of edit; Trip is the folder that the rename cases
  // act on.
  fs::create_directories(pics_ / "Taken");
  fs::create_directories(pics_ / "Trip");
  auto w = window(0);
  QTreeWidgetItem* pics = nodeOf(*w, pics_);
  ASSERT_NE(pics, nullptr);
  ASSERT_EQ(DirTree::keyOf(pics), pics_.string());
  FileCommands& commands = w->files().commands();

  // `message` holds only the start of the expected text, because every failure text ends with the
  // same request for another name, which is checked separately; `madeOrRenamed` names the folder
  // that must exist after a success.
  struct Case {
    const char* what;
    FileCommands::FolderKind kind;
    const char* typed;
    const char* message;  // the start of it; null when none
    const char* madeOrRenamed;
  };
  using K = FileCommands::FolderKind;
  const Case cases[] = {
      {"new folder, name taken", K::New, "Taken", "A folder with the name you specified", nullptr},
      {"new folder, name with a slash", K::New, "a/b", "The name you specified is invalid",
       nullptr},
      {"new folder", K::New, "Fresh", nullptr, "Fresh"},
      {"rename onto a taken name", K::Rename, "Taken", "A folder with the name you specified",
       nullptr},
      {"rename to '..'", K::Rename, "..", "The name you specified is invalid", nullptr},
      {"rename", K::Rename, "Trip.2000", nullptr, "Trip.2000"},
  };
  // All cases share one window and tree, so order matters: the successful rename comes last, so
  // the earlier rename cases still find Trip under its old name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared on every pass so that the count check sees only this case's message.
    messages_.clear();
    const int childrenBefore = pics->childCount();
    // A rename looks Trip up again by its key under pics; a new folder has no node yet, so this
    // stays null.
    QTreeWidgetItem* trip =
        c.kind == K::Rename ? w->dirTree().findChildByKey(pics, (pics_ / "Trip").string(), false)
                            : nullptr;
    if (c.kind == K::Rename) {
      ASSERT_NE(trip, nullptr);
    }
    // A new folder is made under pics; a rename acts on Trip's own node.
    commands.setCommandTarget(c.kind == K::New ? pics : trip);
    commands.FolderCommand(c.kind);
    finishEdit(*w, QString::fromLatin1(c.typed));

    if (c.message) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_TRUE(messages_[0].text.startsWith(QString::fromLatin1(c.message)));
      EXPECT_TRUE(
          messages_[0].text.endsWith(QStringLiteral("\r\n\r\nPlease specify a different name.")));
      EXPECT_TRUE(messages_[0].critical);
      EXPECT_TRUE(messages_[0].appTitle);
      EXPECT_EQ(pics->childCount(), childrenBefore) << "the new node goes, a renamed one stays";
      if (trip) {
        EXPECT_EQ(trip->text(0), QStringLiteral("Trip"));
        EXPECT_TRUE(fs::is_directory(pics_ / "Trip"));
      }
      // The name 'a/b' must not have produced a folder named a by splitting at the slash.
      EXPECT_FALSE(fs::exists(pics_ / "a"));
    } else {
      EXPECT_TRUE(messages_.empty());
      const fs::path made = pics_ / c.madeOrRenamed;
      EXPECT_TRUE(fs::is_directory(made));
      QTreeWidgetItem* node = w->dirTree().findChildByKey(pics, made.string(), false);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text(0), QString::fromLatin1(c.madeOrRenamed));
      if (trip) {
        // After a successful rename the old name is gone from the disk.
        EXPECT_FALSE(fs::exists(pics_ / "Trip"));
      }
    }
  }
  // Esc on a new folder makes nothing and leaves no unnamed node.
  const int before = pics->childCount();
  // The child count taken just above catches any unnamed node left behind by the cancelled edit.
  commands.setCommandTarget(pics);
  commands.FolderCommand(K::New);
  finishEdit(*w, QStringLiteral("Never"), Qt::Key_Escape);
  EXPECT_EQ(pics->childCount(), before);
  EXPECT_FALSE(fs::exists(pics_ / "Never"));
}

TEST_F(FileCommandsTest, ANewFolderIsNamedFromTheEndOfItsTextARenamedOneFromItsWholeName) {
  fs::create_directories(pics_ / "Trip");
  auto w = window(0);
  QTreeWidgetItem* pics = nodeOf(*w, pics_);
  ASSERT_NE(pics, nullptr);
  FileCommands& commands = w->files().commands();
  using K = FileCommands::FolderKind;
  // `text` is the text the editor starts with and `selected` is the part that is selected: nothing
  // for a new folder, the whole name for a rename.
  struct Case {
    K kind;
    const char* text;
    const char* selected;
    const char* typed;
  };
  // The new folder runs first and never touches Trip, so Trip is still there for the rename.
  for (const Case& c :
       {Case{K::New, "New Folder", "", "Fresh"}, Case{K::Rename, "Trip", "Trip", "Trip.2000"}}) {
    SCOPED_TRACE(c.text);
    commands.setCommandTarget(c.kind == K::New ? pics : nodeOf(*w, pics_ / "Trip"));
    commands.FolderCommand(c.kind);
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (edit = w->folderTree()->findChild<QLineEdit*>()); }, 2000));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(edit->selectedText(), QString::fromLatin1(c.selected));
    // In both cases the cursor sits at the end of the text, for 'New Folder' at position 10.
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    finishEdit(*w, QString::fromLatin1(c.typed));
    // Whatever text the editor started with, the folder on disk ends up with the typed name.
    EXPECT_TRUE(fs::is_directory(pics_ / c.typed));
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FileCommandsTest, TheKeyThatEndsALabelEditStaysWithTheEdit) {
  // A listed, selected file: Return elsewhere in the window would open it full screen.
  dir_.write("pics/a.jpg", "x");
  auto w = window(1);
  // Row 0 is selected, so a Return that escaped the editor would reach the list.
  w->browse().selectListRow(0);
  w->files().commands().setCommandTarget(nodeOf(*w, pics_));
  w->files().commands().FolderCommand(FileCommands::FolderKind::New);
  finishEdit(*w, QStringLiteral("Fresh"));
  EXPECT_TRUE(fs::is_directory(pics_ / "Fresh"));
  // The editor kept the Return, so no viewer opened on the selected file.
  EXPECT_FALSE(w->viewerOpen());
}

TEST_F(FileCommandsTest, ANewFolderInAClosedNodeSurvivesTheNodeOpening) {
  // Closed nodes with and without subfolders: opening one reads its subfolders again.
  for (const char* parent : {"Empty", "Full"}) {
    SCOPED_TRACE(parent);
    // Both folders are created on every pass, and Full has a subfolder, Old; only `parent` is the
    // target of the command.
    fs::create_directories(pics_ / "Empty");
    fs::create_directories(pics_ / "Full/Old");
    auto w = window(0);
    QTreeWidgetItem* node = nodeOf(*w, pics_ / parent);
    ASSERT_NE(node, nullptr);
    // The node is collapsed before the command, so Fresh's node is found at the end only if it
    // outlived the reread of subfolders.
    node->setExpanded(false);
    w->files().commands().setCommandTarget(node);
    w->files().commands().FolderCommand(FileCommands::FolderKind::New);
    finishEdit(*w, QStringLiteral("Fresh"));
    EXPECT_TRUE(fs::is_directory(pics_ / parent / "Fresh"));
    EXPECT_NE(w->dirTree().findChildByKey(node, (pics_ / parent / "Fresh").string(), false),
              nullptr);
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(FileCommandsTest, DeletingTheListedFolderEmptiesTheListButNeverADrive) {
  dir_.write("pics/Trip/a.jpg", "x");
  dir_.write("pics/Trip/b.jpg", "y");
  // Trip itself is the listed folder here, so deleting it has to empty the list.
  auto w = loadedWindow((pics_ / "Trip").string(), 2);
  usePrompts(*w, true);
  FileCommands& commands = w->files().commands();

  // The drive (the temporary folder) stays whatever is asked.
  commands.setCommandTarget(w->dirTree().findDrive(dir_.path().string(), false));
  commands.FolderCommand(FileCommands::FolderKind::Delete);
  // a.jpg is still there, so the delete aimed at the drive did nothing, even though the prompts
  // answer yes.
  EXPECT_TRUE(fs::exists(pics_ / "Trip/a.jpg"));

  // With an empty argument, the checks below expect Trip, the listed folder, to be removed from
  // the disk, the list and the tree.
  commands.DeleteFolder("");
  EXPECT_FALSE(fs::exists(pics_ / "Trip"));
  EXPECT_EQ(w->fileList()->model()->rowCount(), 0);
  // With no rows left, the file delete command is disabled.
  EXPECT_FALSE(w->command(QStringLiteral("m_FileDelete"))->isEnabled());
  EXPECT_EQ(w->dirTree().findChildByKey(nodeOf(*w, pics_), (pics_ / "Trip").string(), false),
            nullptr);
}

// ---- drag and drop ----

// Seeds the thumbnail cache with one thumbnail of `name` for `folder`.
// Each case starts with no cache file.
void clearCache(const fs::path& top) {
  // Removes each entry inside the cache folder but keeps the folder itself; directory_iterator
  // throws if the cache folder does not exist.
  for (const auto& e : fs::directory_iterator(top / "cache")) fs::remove_all(e.path());
}

// `top` is the fixture's folder, whose "cache" folder the window's settings name.
void cacheThumb(const fs::path& top, const fs::path& folder, const QString& name) {
  ThumbCache cache;
  cache.setCacheDir(QString::fromStdString((top / "cache").string()));
  // The root, and below it the folder storage, is created only if opening it fails, so this works
  // on a cleared cache and on a filled one.
  if (!cache.OpenCacheRoot(CacheMode::Renderer)) {
    ASSERT_TRUE(cache.CreateCacheRoot(CacheMode::Renderer));
  }
  // The storage is keyed by FolderKey of the folder's path, the same key that thumbCached looks
  // up.
  const QString key = FolderKey(QString::fromStdString(folder.string()));
  if (!cache.OpenFolderStorage(key, CacheMode::Renderer)) {
    ASSERT_TRUE(cache.CreateFolderStorage(key, CacheMode::Renderer));
  }
  // The content of the thumbnail is arbitrary; only whether a thumbnail exists under `name` is
  // checked.
  const std::string bytes = "\xFF\xD8 thumb";
  cache.WriteThumb(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // Commit comes before Release; thumbCached opens a ThumbCache of its own and has to find the
  // thumbnail.
  cache.Commit();
  cache.Release();
}

// Reports whether `folder`'s storage holds a thumbnail for `name`; a missing root or missing
// storage counts as none, and nothing is created.
bool thumbCached(const fs::path& top, const fs::path& folder, const QString& name) {
  ThumbCache cache;
  cache.setCacheDir(QString::fromStdString((top / "cache").string()));
  if (!cache.OpenCacheRoot(CacheMode::Renderer)) return false;
  // && stops early, so HasThumb is asked only when the folder storage opened.
  const bool has = cache.OpenFolderStorage(FolderKey(QString::fromStdString(folder.string())),
                                           CacheMode::Renderer) &&
                   cache.HasThumb(name);
  cache.Release();
  return has;
}

// Builds drag data the way a file manager would, with one local-file URL per path, in the given
// order.
std::unique_ptr<QMimeData> filesData(const std::vector<fs::path>& files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
  data->setUrls(urls);
  return data;
}

// Modifier sets named for the case tables below.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Moved: gone from the source and present at the destination; Copied: present at both; Nothing:
// only at the source.
enum class Outcome { Moved, Copied, Nothing };

TEST_F(FileCommandsTest, AFolderNodeDroppedOnAnotherIsMovedOrCopiedByTheKeysHeld) {
  // `proposed` is the answer dragOver should give for these keys and this target; `outcome` is
  // what the drop then does to the disk, the cache, the tree and the listing.
  struct Case {
    const char* what;
    Qt::KeyboardModifiers keys;
    const char* onto;  // below pics; "" = pics itself (the folder's own parent)
    Qt::DropAction proposed;
    Outcome outcome;
  };
  // No key and Shift move, Ctrl copies, and Ctrl+Shift is refused; so is any target that is Trip,
  // lies inside it, or already holds it.
  const Case cases[] = {
      {"no key, same file system", kNone, "Dest", Qt::MoveAction, Outcome::Moved},
      {"Shift", kShift, "Dest", Qt::MoveAction, Outcome::Moved},
      {"Ctrl", kCtrl, "Dest", Qt::CopyAction, Outcome::Copied},
      {"Ctrl+Shift", kCtrlShift, "Dest", Qt::IgnoreAction, Outcome::Nothing},
      {"onto itself", kNone, "Trip", Qt::IgnoreAction, Outcome::Nothing},
      {"onto its own subfolder", kNone, "Trip/Inner", Qt::IgnoreAction, Outcome::Nothing},
      {"onto the folder it is in", kNone, "", Qt::IgnoreAction, Outcome::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything is rebuilt on each pass, the cache included, because a moving case carries Trip
    // and its thumbnail away.
    fs::remove_all(pics_);
    dir_.write("pics/Trip/a.jpg", "aaaa");
    fs::create_directories(pics_ / "Trip/Inner");
    clearCache(dir_.path());
    fs::create_directories(pics_ / "Dest");
    // The dragged folder is the listed one: after a move the listing follows it.
    auto w = window(0);
    // One thumbnail is cached under Trip so that the checks can tell whether the cache entry
    // moved, stayed, or was copied along with the folder.
    cacheThumb(dir_.path(), pics_ / "Trip", QStringLiteral("a.jpg"));
    usePrompts(*w, true);
    FileCommands& commands = w->files().commands();
    QTreeWidgetItem* pics = nodeOf(*w, pics_);
    QTreeWidgetItem* onto = nodeOf(*w, *c.onto ? pics_ / c.onto : pics_);
    ASSERT_NE(onto, nullptr);
    ASSERT_NE(nodeOf(*w, pics_ / "Trip"), nullptr);
    // Listing Trip makes it the listed folder; the wait lets the listing finish before the drag
    // starts.
    w->browse().ListFolder((pics_ / "Trip").string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->browse().listingPending(); }, 5000));
    // The drag data is taken over by unique_ptr and is reused for both dragOver and the drop.
    std::unique_ptr<QMimeData> data(FileCommands::folderDragData((pics_ / "Trip").string()));
    ASSERT_TRUE(data->hasUrls()) << "a file manager can take the folder too";

    // dragOver proposes an action and marks the target as the drop highlight; dropOnNode clears
    // that mark again.
    EXPECT_EQ(commands.dragOver(onto, *data, c.keys), c.proposed);
    EXPECT_EQ(commands.dropHighlight(), onto);
    commands.dropOnNode(onto, *data, c.keys);
    EXPECT_EQ(commands.dropHighlight(), nullptr);

    const fs::path moved = pics_ / "Dest/Trip";
    // The destination path Dest/Trip is checked in every case: a copy lands there too, and a
    // refusal leaves nothing there.
    EXPECT_EQ(fs::exists(pics_ / "Trip/a.jpg"), c.outcome != Outcome::Moved);
    EXPECT_EQ(fs::exists(moved / "a.jpg"), c.outcome != Outcome::Nothing);
    EXPECT_EQ(thumbCached(dir_.path(), pics_ / "Trip", QStringLiteral("a.jpg")),
              c.outcome != Outcome::Moved);
    EXPECT_EQ(thumbCached(dir_.path(), moved, QStringLiteral("a.jpg")),
              c.outcome != Outcome::Nothing);
    QTreeWidgetItem* dest = w->dirTree().findChildByKey(pics, (pics_ / "Dest").string(), false);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(w->dirTree().findChildByKey(dest, moved.string(), false) != nullptr,
              c.outcome != Outcome::Nothing);
    EXPECT_EQ(w->dirTree().findChildByKey(pics, (pics_ / "Trip").string(), false) != nullptr,
              c.outcome != Outcome::Moved);
    // After a move the listing, the tree's current node and the path box all follow Trip to
    // Dest/Trip.
    if (c.outcome == Outcome::Moved) {
      EXPECT_EQ(w->listing().FolderX, moved.string());
      EXPECT_EQ(DirTree::keyOf(w->folderTree()->currentItem()), moved.string());
      EXPECT_EQ(w->browse().pathBox()->text().toStdString(), moved.string());
    } else {
      EXPECT_EQ(w->listing().FolderX, (pics_ / "Trip").string());
    }
  }
}

TEST_F(FileCommandsTest, AFolderDroppedOnAnotherFileSystemIsCopiedUnlessShiftIsHeld) {
  // A temporary folder under /dev/shm, which these cases treat as a file system other than dir_'s.
  TempDir other("/dev/shm");
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "Shift" : "no key");
    fs::remove_all(pics_);
    dir_.write("pics/Trip/a.jpg", "aaaa");
    fs::remove_all(other.path() / "Trip");
    auto w = window(0);
    usePrompts(*w, true);
    // DropFolder is called directly because no tree node lies on /dev/shm; it has to report
    // success in both passes.
    ASSERT_TRUE(w->files().commands().DropFolder((pics_ / "Trip").string(), other.path().string(),
                                                 shift ? kShift : kNone));
    EXPECT_EQ(readFile(other.path() / "Trip/a.jpg"), "aaaa");
    // Without Shift the source stays, so it was a copy; with Shift it is gone, so it was a move.
    EXPECT_EQ(fs::exists(pics_ / "Trip/a.jpg"), !shift);
  }
}

TEST_F(FileCommandsTest, FilesDroppedOnAFolderNodeAreMovedOrCopiedAndMovedRowsLeaveTheList) {
  TempDir other("/dev/shm");
  struct Case {
    const char* what;
    Qt::KeyboardModifiers keys;
    bool otherFileSystem;
    Qt::DropAction proposed;
    Outcome outcome;
  };
  // Across file systems the default turns into a copy and Shift forces a move, the same rules as
  // for folders.
  const Case cases[] = {
      {"no key", kNone, false, Qt::MoveAction, Outcome::Moved},
      {"Shift", kShift, false, Qt::MoveAction, Outcome::Moved},
      {"Ctrl", kCtrl, false, Qt::CopyAction, Outcome::Copied},
      {"Ctrl+Shift", kCtrlShift, false, Qt::IgnoreAction, Outcome::Nothing},
      {"no key, another file system", kNone, true, Qt::CopyAction, Outcome::Copied},
      {"Shift, another file system", kShift, true, Qt::MoveAction, Outcome::Moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears everything an earlier pass could leave behind: the source files, the copies on
    // /dev/shm, Dest and the cache.
    fs::remove_all(pics_);
    fs::remove_all(other.path() / "a.jpg");
    fs::remove_all(other.path() / "c.jpg");
    fs::remove_all(dir_.path() / "Dest");
    clearCache(dir_.path());
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
      dir_.write(std::string("pics/") + n, std::string(100, n[0]));
    fs::create_directories(dir_.path() / "Dest");
    auto w = window(3);
    cacheThumb(dir_.path(), pics_, QStringLiteral("a.jpg"));
    usePrompts(*w, true);
    FileCommands& commands = w->files().commands();
    const fs::path dest = c.otherFileSystem ? other.path() : dir_.path() / "Dest";
    // Only a.jpg and c.jpg are dragged; b.jpg stays in place in every case.
    const auto data = filesData({pics_ / "a.jpg", pics_ / "c.jpg"});

    bool done = false;
    if (c.otherFileSystem) {
      // No node of the tree lies on /dev/shm: the drop's own work is called with its mode.
      done = commands.DropFilesOnFolder({(pics_ / "a.jpg").string(), (pics_ / "c.jpg").string()},
                                        dest.string(), FileOpKind::Move, c.keys);
    } else {
      QTreeWidgetItem* node = nodeOf(*w, dest);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(commands.dragOver(node, *data, c.keys), c.proposed);
      commands.dropOnNode(node, *data, c.keys);
      // Success is judged by whether a.jpg arrived at the destination.
      done = fs::exists(dest / "a.jpg");
    }
    EXPECT_EQ(done, c.outcome != Outcome::Nothing);
    QAbstractItemModel* m = w->fileList()->model();
    std::vector<std::string> rows;
    for (int r = 0; r < m->rowCount(); ++r)
      rows.push_back(m->index(r, 0).data().toString().toStdString());
    for (const char* n : {"a.jpg", "c.jpg"}) {
      EXPECT_EQ(fs::exists(pics_ / n), c.outcome != Outcome::Moved) << n;
      EXPECT_EQ(fs::exists(dest / n), c.outcome != Outcome::Nothing) << n;
    }
    if (c.outcome != Outcome::Nothing) {
      EXPECT_EQ(readFile(dest / "c.jpg"), std::string(100, 'c'));
    }
    EXPECT_TRUE(fs::exists(pics_ / "b.jpg"));
    // A move takes a and c out of the list, brings the count down to 1 and drops a's thumbnail
    // from pics' cache; a copy or a refusal keeps all three rows and the thumbnail.
    if (c.outcome == Outcome::Moved) {
      EXPECT_EQ(rows, (std::vector<std::string>{"b.jpg"}));
      EXPECT_EQ(w->listing().ListedCount, 1);
      EXPECT_FALSE(thumbCached(dir_.path(), pics_, QStringLiteral("a.jpg")));
    } else {
      EXPECT_EQ(rows, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
      EXPECT_TRUE(thumbCached(dir_.path(), pics_, QStringLiteral("a.jpg")));
    }
  }
}

TEST_F(FileCommandsTest, FilesTheWatchSeesGoWhileTheWindowMovesThemAreCountedOnce) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
    dir_.write(std::string("pics/") + n, std::string(100, n[0]));
  // Dest already holds a c.jpg, so moving c raises a conflict question, which is skipped.
  dir_.write("Dest/c.jpg", "taken");
  auto w = window(3);
  // The question about c.jpg comes after a.jpg went: the window runs its events meanwhile, and
  // the watch sees a.jpg go.
  struct SlowToAnswer : FakePrompts {
    SlowToAnswer() : FakePrompts(true) {}
    // The 500 ms wait runs the window's events inside the question, long enough for the watch to
    // report that a.jpg left.
    ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
      QTest::qWait(500);
      return ConflictChoice::Skip;
    }
  };
  w->files().setPrompts(std::make_unique<SlowToAnswer>());
  QTest::qWait(200);  // the watch has its first reading
  const auto data = filesData({pics_ / "a.jpg", pics_ / "c.jpg"});
  // With c skipped, only a moves to Dest.
  w->files().commands().dropOnNode(nodeOf(*w, dir_.path() / "Dest"), *data, kNone);
  QTest::qWait(300);  // what the watch saw is carried out
  EXPECT_EQ(readFile(dir_.path() / "Dest/a.jpg"), std::string(100, 'a'));
  QAbstractItemModel* m = w->fileList()->model();
  // a is counted once: three rows minus a leaves two, and 2 × 100 = 200 bytes; removing it twice
  // would give lower totals.
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("b.jpg"));
  EXPECT_EQ(w->listing().ListedCount, 2);
  EXPECT_EQ(w->listing().ListedBytes, 200);
}

TEST_F(FileCommandsTest, FilesDroppedOnTheFolderTheyAreInStayAsTheyAre) {
  dir_.write("pics/a.jpg", "aaaa");
  auto w = window(1);
  FakePrompts& prompts = usePrompts(*w, true);
  const auto data = filesData({pics_ / "a.jpg"});
  // Drops with no key, with Shift and with Ctrl, each onto pics, the folder that already holds the
  // file.
  for (const Qt::KeyboardModifiers keys : {kNone, kShift, kCtrl})
    w->files().commands().dropOnNode(nodeOf(*w, pics_), *data, keys);
  EXPECT_EQ(readFile(pics_ / "a.jpg"), "aaaa");
  // Exactly one entry remains in pics, so no copy was made beside the original.
  EXPECT_EQ(std::distance(fs::directory_iterator(pics_), fs::directory_iterator()), 1);
  EXPECT_EQ(w->fileList()->model()->rowCount(), 1);
  // A drop onto the file's own folder reports no error either.
  EXPECT_TRUE(prompts.errors.empty());
}

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
  // A release reports no buttons held, as after a real release; a press or a move reports the left
  // button held.
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  // The global position comes from mapToGlobal, so it matches the local point `at`.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(FileCommandsTest, ThumbnailsDraggedSidewaysOutOfTheGridAreDroppedAsTheListsRowsAre) {
  // A fixed window size and pane layout keep the grid cells at the positions the click point below
  // assumes.
  normalWindow(1000, 700);
  showPanes(true, false, true);
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) dir_.write(std::string("pics/") + n, n);
  fs::create_directories(pics_ / "Dest");
  auto w = window(3);
  usePrompts(*w, true);
  w->thumbPane().PrepareThumbGrid(true);
  QWidget* box = w->thumbPane().box(0);
  QTreeWidgetItem* dest = nodeOf(*w, pics_ / "Dest");
  ASSERT_NE(dest, nullptr);
  std::vector<QList<QUrl>> drags;
  // The drag runner stands in for a real drag session: it records the URLs and drops them at once
  // onto Dest with no keys.
  w->files().drops().setDragRunner([&](QMimeData& data) {
    drags.push_back(data.urls());
    w->files().commands().dropOnNode(dest, data, kNone);
  });

  const QPoint onB(92 + 5, 5);  // the second cell: ThumbW 72 and two margins of 10 to the left
  struct Case {
    const char* what;
    QPoint by;
    bool drags;
  };
  // Only a move that is mainly sideways and more than a twitch should start a file drag; going
  // down drags the grid itself.
  const Case cases[] = {
      {"down: the grid is dragged", {0, 60}, false},
      {"a twitch sideways", {3, 0}, false},
      {"more down than sideways", {20, 40}, false},
      {"sideways", {-40, 6}, true},
  };
  // Every case presses on b, but only the last one drags, so b is moved exactly once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drags.clear();
    mouse(box, QEvent::MouseButtonPress, onB);
    mouse(box, QEvent::MouseMove, onB + c.by);
    mouse(box, QEvent::MouseButtonRelease, onB + c.by);
    if (!c.drags) {
      EXPECT_TRUE(drags.empty());
      continue;
    }
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0],
              QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((pics_ / "b.jpg").string()))});
  }
  // Dropped on the folder node, the file moved and its row left the list.
  EXPECT_EQ(readFile(pics_ / "Dest/b.jpg"), "b.jpg");
  EXPECT_FALSE(fs::exists(pics_ / "b.jpg"));
  QAbstractItemModel* m = w->fileList()->model();
  ASSERT_EQ(m->rowCount(), 2);
  // With b gone, a stays at row 0 and c moves up to row 1.
  EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("c.jpg"));
}

TEST_F(FileCommandsTest, AfterMoveToAndCopyToTheTreeTheListedFolderAndTheCacheFollow) {
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "Move To" : "Copy To");
    fs::remove_all(pics_);
    dir_.write("pics/Trip/a.jpg", "aaaa");
    fs::create_directories(pics_ / "Dest");
    clearCache(dir_.path());
    auto w = window(0);
    cacheThumb(dir_.path(), pics_ / "Trip", QStringLiteral("a.jpg"));
    usePrompts(*w, true);
    const fs::path trip = pics_ / "Trip", moved = pics_ / "Dest/Trip";
    ASSERT_NE(nodeOf(*w, pics_ / "Dest"), nullptr);
    w->browse().ListFolder(trip.string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->browse().listingPending(); }, 5000));
    // Trip becomes the tree's current node, so after a move the current node can be checked to
    // follow it.
    w->browse().selectNodeQuietly(nodeOf(*w, trip));
    // The folder picker is replaced so the command's choice of destination returns Dest without a
    // dialog.
    w->files().setFolderPicker([&] { return (pics_ / "Dest").string(); });
    FileCommands& commands = w->files().commands();
    commands.setCommandTarget(nodeOf(*w, trip));
    commands.FolderCommand(move ? FileCommands::FolderKind::Move : FileCommands::FolderKind::Copy);

    EXPECT_EQ(readFile(moved / "a.jpg"), "aaaa");
    // Move removes Trip and Copy keeps it; either way, Dest/Trip's cache holds the thumbnail.
    EXPECT_EQ(fs::exists(trip), !move);
    EXPECT_EQ(thumbCached(dir_.path(), trip, QStringLiteral("a.jpg")), !move);
    EXPECT_TRUE(thumbCached(dir_.path(), moved, QStringLiteral("a.jpg")));
    QTreeWidgetItem* pics = nodeOf(*w, pics_);
    QTreeWidgetItem* dest = w->dirTree().findChildByKey(pics, (pics_ / "Dest").string(), false);
    ASSERT_NE(dest, nullptr);
    EXPECT_NE(w->dirTree().findChildByKey(dest, moved.string(), false), nullptr);
    EXPECT_EQ(w->dirTree().findChildByKey(pics, trip.string(), false) != nullptr, !move);
    // After a copy the listing stays on Trip; after a move it follows to Dest/Trip.
    const fs::path listed = move ? moved : trip;
    EXPECT_EQ(w->listing().FolderX, listed.string());
    if (move) {
      EXPECT_EQ(w->browse().pathBox()->text().toStdString(), moved.string());
      EXPECT_EQ(DirTree::keyOf(w->folderTree()->currentItem()), moved.string());
    }
  }
}

}  // namespace
}  // namespace corvane8::test
