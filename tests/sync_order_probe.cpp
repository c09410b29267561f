// Writes a user's file down every road the program has, for a test that watches the system calls
// under strace: a whole file (exports, PDF pages, the settings), a saved image, a converted image
// (the conversion run's own writer thread), a copied file and link, and a folder moved to another
// file system.
//
//   sync_order_probe WORK_FOLDER [OTHER_FILE_SYSTEM_FOLDER]
//
// Exit status 0 when every write reported success.

#include "batch/batch_run.h"
#include "base/settings.h"
#include "editing/image_save.h"
#include "imaging/dib.h"
#include "platform/file_operation.h"
#include "platform/replace_file.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvane8;

namespace {

QString qpath(const fs::path& p) {
  return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: sync_order_probe WORK_FOLDER [OTHER_FILE_SYSTEM_FOLDER]\n", stderr);
    return 2;
  }
  const fs::path work = argv[1];
  bool ok = true;

  ok = writeFileSynced(work / "whole.bin", "whole file", Placing::Replace) == 0 && ok;

  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(0x3366cc);
  const Dib dib = Dib::fromImage(picture);
  ok = writeImageFile(qpath(work / "saved.jpg"), dib, 24, 80, WriteMode::NewOnly) && ok;

  std::atomic<int> quality{80};
  {
    ConvertRun run({{0, (work / "saved.jpg").string(), qpath(work / "converted.png")}}, 24, quality,
                   Settings{}, 1, {});
    run.wait();
    ok = run.result(0).written && ok;
  }

  put(work / "from/a.jpg", "photo a");
  fs::create_symlink("a.jpg", work / "from/link.jpg");
  fs::create_directories(work / "copies");
  ok = FileOperation(
           {FileOpKind::Copy, {work / "from/a.jpg", work / "from/link.jpg"}, work / "copies"})
           .run()
           .ok() &&
       ok;

  if (argc > 2) {
    put(work / "Trip/b.jpg", "photo b");
    put(work / "Trip/inner/c.jpg", "photo c");
    ok = FileOperation({FileOpKind::Move, {work / "Trip"}, argv[2]}).run().ok() && ok;
  }
  return ok ? 0 : 1;
}
