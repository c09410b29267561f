#include "browser/listing.h"
#include "mainwin/browse_pane.h"
#include "mainwin/file_commands.h"
#include "mainwin/files_link.h"
#include "tests/gui/main_window_fixture.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeWidget>

namespace corvane8::test {
namespace {

namespace fs = std::filesystem;

// Answers the questions as told and remembers what was asked and shown.
class FakePrompts : public FileOpPrompts {
 public:
  explicit FakePrompts(bool yes) : yes_(yes) {}
  bool confirmDelete(QWidget*, const QString& text) override {
    questions.push_back(text);
    return yes_;
  }
  ConflictChoice askConflict(QWidget*, const QString&, bool&) override {
    return ConflictChoice::Skip;
  }
  void showError(QWidget*, const QString& text) override { errors.push_back(text); }
  std::vector<QString> questions;
  std::vector<QString> errors;

 private:
  bool yes_;
};

class FileCommandsTest : public MainWindowTest {
 protected:
  struct Message {
    QString text;
    bool critical;
    bool appTitle;
  };

  std::unique_ptr<Frm_Main> window(int rows) {
    auto w = loadedWindow(pics_.string(), rows);
    w->files().setMessageSink([this](const QString& t, bool c, bool a) {
      messages_.push_back({t, c, a});
    });
    return w;
  }

  FakePrompts& usePrompts(Frm_Main& w, bool yes) {
    auto p = std::make_unique<FakePrompts>(yes);
    FakePrompts& ref = *p;
    w.files().setPrompts(std::move(p));
    return ref;
  }

  // Types `text` into the label editor the command opened and ends the edit with `key`.
  static void finishEdit(Frm_Main& w, const QString& text, int key = Qt::Key_Return) {
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (edit = w.folderTree()->findChild<QLineEdit*>()); }, 2000));
    edit->setText(text);
    QTest::keyClick(edit, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
    // The closed editor goes now, so that the next edit finds its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QTreeWidgetItem* nodeOf(Frm_Main& w, const fs::path& p) {
    return w.dirTree().openPath(p.string());
  }

  std::vector<Message> messages_;
};

TEST_F(FileCommandsTest, DeletingSelectedFilesRemovesExactlyThoseRowsAndLowersTheTotals) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "confirmed" : "declined");
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
      dir_.write(std::string("pics/") + n, std::string(1000, 'x'));
    auto w = window(5);
    FakePrompts& prompts = usePrompts(*w, accepted);
    const QString panelBefore = w->panelText(3);
    QAbstractItemModel* m = w->fileList()->model();
    w->fileList()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const int r : {0, 2, 3})
      w->fileList()->selectionModel()->select(
          m->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    w->command(QStringLiteral("m_FileDelete"))->trigger();

    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("3 items")));
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("permanently")));
    std::vector<std::string> rows;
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
    EXPECT_TRUE(fs::exists(pics_ / "b.jpg"));
    EXPECT_TRUE(prompts.errors.empty());
    fs::remove_all(pics_);
    fs::create_directories(pics_);
  }
}

TEST_F(FileCommandsTest, NewFolderAndRenameByLabelEditShowTheirFailureMessages) {
  fs::create_directories(pics_ / "Taken");
  fs::create_directories(pics_ / "Trip");
  auto w = window(0);
  QTreeWidgetItem* pics = nodeOf(*w, pics_);
  ASSERT_NE(pics, nullptr);
  ASSERT_EQ(DirTree::keyOf(pics), pics_.string());
  FileCommands& commands = w->files().commands();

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    const int childrenBefore = pics->childCount();
    QTreeWidgetItem* trip =
        c.kind == K::Rename ? w->dirTree().findChildByKey(pics, (pics_ / "Trip").string(), false)
                            : nullptr;
    if (c.kind == K::Rename) {
      ASSERT_NE(trip, nullptr);
    }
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
      EXPECT_FALSE(fs::exists(pics_ / "a"));
    } else {
      EXPECT_TRUE(messages_.empty());
      const fs::path made = pics_ / c.madeOrRenamed;
      EXPECT_TRUE(fs::is_directory(made));
      QTreeWidgetItem* node = w->dirTree().findChildByKey(pics, made.string(), false);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text(0), QString::fromLatin1(c.madeOrRenamed));
      if (trip) {
        EXPECT_FALSE(fs::exists(pics_ / "Trip"));
      }
    }
  }
  // Esc on a new folder makes nothing and leaves no unnamed node.
  const int before = pics->childCount();
  commands.setCommandTarget(pics);
  commands.FolderCommand(K::New);
  finishEdit(*w, QStringLiteral("Never"), Qt::Key_Escape);
  EXPECT_EQ(pics->childCount(), before);
  EXPECT_FALSE(fs::exists(pics_ / "Never"));
}

TEST_F(FileCommandsTest, DeletingTheListedFolderEmptiesTheListButNeverADrive) {
  dir_.write("pics/Trip/a.jpg", "x");
  dir_.write("pics/Trip/b.jpg", "y");
  auto w = loadedWindow((pics_ / "Trip").string(), 2);
  usePrompts(*w, true);
  FileCommands& commands = w->files().commands();

  // The drive (the temporary folder) stays whatever is asked.
  commands.setCommandTarget(w->dirTree().findDrive(dir_.path().string(), false));
  commands.FolderCommand(FileCommands::FolderKind::Delete);
  EXPECT_TRUE(fs::exists(pics_ / "Trip/a.jpg"));

  commands.DeleteFolder("");
  EXPECT_FALSE(fs::exists(pics_ / "Trip"));
  EXPECT_EQ(w->fileList()->model()->rowCount(), 0);
  EXPECT_FALSE(w->command(QStringLiteral("m_FileDelete"))->isEnabled());
  EXPECT_EQ(w->dirTree().findChildByKey(nodeOf(*w, pics_), (pics_ / "Trip").string(), false),
            nullptr);
}

}  // namespace
}  // namespace corvane8::test
