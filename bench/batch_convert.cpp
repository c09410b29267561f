// The batch dialog's conversion as a command: every FILE converted to "Jpg - 24bit" at quality 80
// into OUTDIR by the same worker run the dialog uses (one worker per core). Timed as a whole
// process by bench/run_batch_convert.sh against GraphicsMagick and the libjpeg-turbo floor.
//
//   batch_convert OUTDIR FILE...
//
// A summary line on stderr: files written, seconds. Exit status 1 when a file was not written.

#include "batch/batch_run.h"
#include "batch/name_template.h"
#include "imaging/dib.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace corvane8;
  if (argc < 3) {
    std::fputs("usage: batch_convert OUTDIR FILE...\n", stderr);
    return 2;
  }
  // As the program does at start (app/main.cpp): each worker's 36 MB bitmap, file and encoded
  // bytes then reuse the memory of the file before instead of faulting fresh pages in, which cost
  // as much as the decode itself.
  keepImageMemory();
  const QString out = QString::fromLocal8Bit(argv[1]);
  std::vector<ConvertJob> jobs;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path source(argv[i]);
    ConvertJob job;
    job.row = i - 2;
    job.source = source.string();
    job.destination = out + u'/' + baseNameOf(QString::fromStdString(source.filename().string())) +
                      QStringLiteral(".jpg");
    jobs.push_back(std::move(job));
  }
  const FormatChoice& jpg = kFormatChoices[kJpegChoice];
  std::atomic<int> quality{80};
  const auto start = std::chrono::steady_clock::now();
  ConvertRun run(std::move(jobs), jpg.depth, quality, Settings{}, ConvertRun::defaultThreads(), {});
  run.wait();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::size_t written = 0;
  for (std::size_t i = 0; i < run.size(); ++i) written += run.result(i).written ? 1 : 0;
  std::fprintf(stderr, "batch_convert: %zu of %zu files in %.3f s\n", written, run.size(),
               took.count());
  return written == run.size() ? 0 : 1;
}
