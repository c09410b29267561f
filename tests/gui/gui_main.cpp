// Widget tests need a QApplication for the whole run, and never a real display.
#include "tests/sane_test_config.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every main window starts SANE: before the first, it gets the tests' own folder with no
  // scanner in it, so no test looks for real devices.
  corvane8::test::saneConfigDir();
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
