// A start from a file manager: "corvane8 FILE" opens the file's folder with that file selected
// and shown in the preview.

#include "app/command_line.h"
#include "mainwin/start_file.h"
#include "tests/gui/main_window_fixture.h"

#include <QImage>
#include <QTreeView>
#include <QUrl>

namespace corvane8::test {
namespace {

class StartFile : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    showPanes(true, true, false);
    normalWindow(900, 600);
    // A name with a space, as a file manager passes it as a URI with %20; each file has its own
    // size so the preview's source tells which one was decoded.
    pics_ = dir_.path() / "my pics";
    std::filesystem::create_directories(pics_);
    const struct {
      const char* name;
      int width;
    } files[] = {{"a one.jpg", 30}, {"b two.jpg", 41}, {"c three.jpg", 52}};
    for (const auto& f : files) {
      QImage image(f.width, 20, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
      ASSERT_TRUE(image.save(QString::fromStdString((pics_ / f.name).string()), "JPEG"));
    }
  }

  // Starts the window as main() does for the given arguments.
  std::unique_ptr<Frm_Main> start(const std::vector<std::string>& args) {
    const CommandLine cmd = parseCommandLine(args);
    auto w = makeWindow(cmd.folder);
    if (!cmd.startFile.empty()) showFileOnStart(w->browse(), cmd.startFile);
    w->load();
    return w;
  }
};

TEST_F(StartFile, TheFileIsSelectedInItsFolderAndShownInThePreviewWhetherPathOrUri) {
  const std::string path = (pics_ / "b two.jpg").string();
  const std::string uri =
      QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
  ASSERT_NE(uri.find("%20"), std::string::npos);
  for (const std::string& arg : {path, uri}) {
    SCOPED_TRACE(arg);
    auto w = start({arg});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->fileList()->model()->rowCount() == 3; }, 3000));
    EXPECT_EQ(w->listing().FolderX, pics_.string());
    const QModelIndex current = w->fileList()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(w->fileList()->selectionModel()->isSelected(current));
    EXPECT_EQ(current.data().toString(), QStringLiteral("b two.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->preview().surface().hSourceDib.isNull(); }, 3000));
    EXPECT_EQ(w->preview().surface().hSourceDib.width(), 41);
    EXPECT_EQ(w->listing().model().record(w->preview().sourceTagRow()).name, "b two.jpg");
  }
}

}  // namespace
}  // namespace corvane8::test
