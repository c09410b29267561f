// corvane8-thumbworker: the external thumbnail worker. It reads jobs from its standard input and
// writes the thumbnails to its standard output as frames; see thumb_jobs.h.

#include <QCoreApplication>
#include <cstdio>

#include "imaging/dib.h"
#include "thumbs/thumb_jobs.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  corvane8::keepImageMemory();
  return corvane8::runExternalWorker(stdin, stdout);
}
