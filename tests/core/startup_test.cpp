/*
 * These tests cover the startup path: parseCommandLine turns raw arguments into a CommandLine
 * holding switch flags, folder, start file, missing paths and modes. startRoutine then reads the
 * start data published by setProcessStart and fills the calling thread's ThreadGlobals. A thread's
 * role (First or Worker) depends on whether the process marker equals markerCaption(). The
 * StartRoutine fixture resets the marker, the published start data and the thread's globals around
 * each test, so no case sees another's state.
 */
#include "app/command_line.h"
#include "app/startup.h"
#include "platform/hive.h"
#include "tests/test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <gmock/gmock.h>

#include <thread>

namespace corvane8 {
namespace {

using test::TempDir;

// Expected flags for one argument list: s is noCustomStyle, w95 is win95, nt is nt, d is fastCache
// and t is transacted.
struct SwitchCase {
  std::vector<std::string> args;
  bool s, w95, nt, d, t;
};

TEST(CommandLine, SwitchesAreSubstringsOfTheLowerCasedSwitchWords) {
  // The cases show that matching is by substring, not by whole word: "/d/t" sets both flags, and
  // "x/ntx" sets nt because it contains "/nt".
  const SwitchCase cases[] = {
      {{}, false, false, false, false, false},
      {{"/D", "/T"}, false, false, false, true, true},
      {{"/d/t"}, false, false, false, true, true},
      {{"/T/D"}, false, false, false, true, true},
      {{"/s"}, true, false, false, false, false},
      {{"/95", "/NT"}, false, true, true, false, false},
      {{"x/ntx"}, false, false, true, false, false},
      // After "--" everything is a folder, however it looks.
      {{"--", "/d"}, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine cmd = parseCommandLine(c.args);
    // Printing the arguments makes a failing expectation name the case it came from.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(cmd.noCustomStyle, c.s);
    EXPECT_EQ(cmd.win95, c.w95);
    EXPECT_EQ(cmd.nt, c.nt);
    EXPECT_EQ(cmd.fastCache, c.d);
    EXPECT_EQ(cmd.transacted, c.t);
  }
}

// Real paths under the temp folder contain "/t" and "/d", so an existing folder must be recognised
// as a path before any switch matching is tried.
TEST(CommandLine, AnExistingFolderIsOpenedAndNeverReadAsSwitches) {
  TempDir dir;
  // A path such as /tmp/corvane8-test-xxx/data holds "/t" and "/d".
  const std::string folder = (dir.path() / "data").string();
  std::filesystem::create_directory(folder);
  const CommandLine cmd = parseCommandLine({folder});
  EXPECT_EQ(cmd.folder, folder);
  EXPECT_FALSE(cmd.fastCache);
  EXPECT_FALSE(cmd.transacted);
  EXPECT_FALSE(cmd.noCustomStyle);

  // A switch still counts when a folder follows it: "/d" sets fastCache, and the second argument
  // becomes the folder.
  const CommandLine both = parseCommandLine({"/d", folder});
  EXPECT_EQ(both.folder, folder);
  EXPECT_TRUE(both.fastCache);
  EXPECT_FALSE(both.transacted);

  // After "--" an argument starting with "-" is still a folder, not an unknown option, even though
  // "-odd name" does not exist.
  const CommandLine dashed = parseCommandLine({"--", "-odd name"});
  EXPECT_EQ(dashed.folder, "-odd name");
}

TEST(CommandLine, FileArgumentsOpenTheirFolderAndMissingOnesAreReported) {
  TempDir dir;
  // Paths under /tmp hold "/t": a missing one must not turn into the transacted switch.
  const std::string folder = (dir.path() / "my pics").string();
  std::filesystem::create_directory(folder);
  const std::string beach = folder + "/beach 1.jpg", other = folder + "/other.png";
  dir.write("my pics/beach 1.jpg", "x");
  dir.write("my pics/other.png", "x");
  const std::string gone = folder + "/gone.jpg";
  // The "%20" escapes decode to spaces, so this URI resolves to the same file as beach.
  const std::string beachUri = "file://" + dir.path().string() + "/my%20pics/beach%201.jpg";

  struct Case {
    std::vector<std::string> args;
    std::string folder, startFile;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {{beach}, folder, beach, {}},
      {{beachUri}, folder, beach, {}},
      {{"file://localhost" + dir.path().string() + "/my%20pics/beach%201.jpg"}, folder, beach, {}},
      {{folder + "/./../my pics/beach 1.jpg"}, folder, beach, {}},
      // Several files: the first one that exists is shown.
      {{beach, other}, folder, beach, {}},
      {{gone, other, beach}, folder, other, {gone}},
      {{folder}, folder, "", {}},
      // Nothing that exists: reported, and the first stays the folder asked for.
      {{gone}, gone, "", {gone}},
      {{"file://" + folder + "/gone%20too.jpg"},
       folder + "/gone too.jpg",
       "",
       {folder + "/gone too.jpg"}},
      {{"file://server/share/a.jpg"},
       "file://server/share/a.jpg",
       "",
       {"file://server/share/a.jpg"}},
      {{"nowhere.jpg"}, "nowhere.jpg", "", {"nowhere.jpg"}},
      // Switch words and the values of Qt's own options are no paths.
      {{"/D/T", "/s", "x/ntx", "/dt"}, "", "", {}},
      {{"-platform", "offscreen", "-style", "fusion"}, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine cmd = parseCommandLine(c.args);
    EXPECT_EQ(cmd.folder, c.folder);
    EXPECT_EQ(cmd.startFile, c.startFile);
    EXPECT_EQ(cmd.missing, c.missing);
    // When a path is reported missing, its text must not also have set any switch; for example
    // "/tmp/..." contains "/t".
    if (!c.missing.empty()) {
      EXPECT_FALSE(cmd.transacted || cmd.fastCache || cmd.noCustomStyle);
    }
  }
  // There is one line per missing path, in the order given, joined by a newline with none at the
  // end.
  EXPECT_EQ(
      missingArgumentsText({gone, "b"}).toStdString(),
      "Cannot find the file or folder \"" + gone + "\".\nCannot find the file or folder \"b\".");
  // The non-interactive modes keep their operands as they were given.
  EXPECT_EQ(parseCommandLine({"--make-thumbs", beach}).folder, beach);
  // Unlike the interactive case, "--info" keeps every operand in files, missing ones included, in
  // their given order.
  EXPECT_THAT(parseCommandLine({"--info", gone, beach}).files, testing::ElementsAre(gone, beach));
}

TEST(CommandLine, ModesAndAutomation) {
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"--version"}).version);
  // Both spellings, "-Embedding" and "/automation", mark a start by automation; "/d" does not.
  EXPECT_TRUE(parseCommandLine({"-Embedding"}).byAutomation);
  EXPECT_TRUE(parseCommandLine({"/automation"}).byAutomation);
  EXPECT_FALSE(parseCommandLine({"/d"}).byAutomation);
  EXPECT_THAT(parseCommandLine({"--frobnicate"}).unknownOptions,
              testing::ElementsAre("--frobnicate"));
}

TEST(StartUp, OsNameFollowsTheVersionTable) {
  struct Row {
    int major, platform;
    const char* name;
  } rows[] = {{4, 2, "WINNT"},   {4, 1, "WIN95"}, {4, 0, ""},  {5, 0, "WIN2000"},
              {5, 2, "WIN2000"}, {6, 2, ""},      {10, 2, ""}, {0, 0, ""}};
  for (const auto& r : rows)
    EXPECT_EQ(osNameFromVersion(r.major, r.platform), QString::fromLatin1(r.name))
        << r.major << "/" << r.platform;
  // An empty OS name still yields the whole prefix, ending in "on ".
  EXPECT_EQ(versionLine(QString()), QStringLiteral("Version 0.1.0 - on "));
}

class StartRoutine : public testing::Test {
 protected:
  // There is only one QCoreApplication per process, so one is made only if none exists. argc and
  // argv are static because Qt keeps referring to them for the application's lifetime.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "startup_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  void SetUp() override {
    // Each test gets a fresh hive in its own temp folder. The store refers to the hive, and hive_
    // is declared before store_, so the hive outlives it.
    hive_ = std::make_unique<Hive>(dir_.path() / "user.reg");
    store_ = std::make_unique<SettingsStore>(*hive_);
    // The cache folder is placed in the temp folder so a test never touches a real cache location.
    env_.defaultCacheDir = QString::fromStdString((dir_.path() / "cache").string());
    setProcessMarker(QString());
    thisThread() = ThreadGlobals{};
  }
  void TearDown() override {
    setProcessMarker(QString());
    setProcessStart({});
    // Clearing the process start and this thread's globals keeps the next test from inheriting
    // them.
    thisThread() = ThreadGlobals{};
  }

  void start(std::vector<std::string> args) {
    // The parsed command line, store and environment are published for every later startRoutine
    // call, from any thread.
    setProcessStart({parseCommandLine(args), store_.get(), env_});
  }

  // Runs the start routine in a thread with an event loop and returns its result and globals.
  std::pair<StartResult, ThreadGlobals> inWorker() {
    std::pair<StartResult, ThreadGlobals> out;
    // The lambda writes into out by reference, so out is read only after wait(); the thread is
    // deleted only once it has finished.
    QThread* t = QThread::create([&out] {
      out.first = startRoutine();
      out.second = thisThread();
    });
    t->start();
    t->wait();
    delete t;
    return out;
  }

  TempDir dir_;
  std::unique_ptr<Hive> hive_;
  std::unique_ptr<SettingsStore> store_;
  SettingsEnvironment env_;
  static inline QCoreApplication* app_ = nullptr;
};

TEST_F(StartRoutine, FirstThreadFillsItsGlobalsFromSwitchesAndSettings) {
  // With both "/95" and "/nt" given, the expectations below show that OsName comes out as WINNT.
  start({"/95", "/nt", "/D", "/T"});
  const StartResult r = startRoutine();
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.role, ThreadRole::First);
  const ThreadGlobals& g = thisThread();
  EXPECT_EQ(g.OsName, QStringLiteral("WINNT"));
  EXPECT_TRUE(g.FastCache);
  EXPECT_TRUE(g.TransactedCache);
  EXPECT_EQ(g.settings.ThumbW, 72);  // loaded: a zeroed record would hold 0
}

TEST_F(StartRoutine, TheStyleSwitchWinsOverTheStoredSettingAndIsWhatGetsSaved) {
  // The stored DisplayEffect of BeOS turns CustomStyle on when no switch is given; "/S" below
  // overrides it, and the loaded settings record then holds BeOS as false.
  store_->WriteSetting(QStringLiteral("DisplayEffect"), QStringLiteral("BeOS"), true);
  start({});
  ASSERT_FALSE(startRoutine().error);
  EXPECT_TRUE(thisThread().CustomStyle);

  start({"/S"});
  ASSERT_FALSE(startRoutine().error);
  EXPECT_FALSE(thisThread().CustomStyle);
  EXPECT_FALSE(thisThread().settings.BeOS);
}

TEST_F(StartRoutine, ThreadsAreToldApartByTheMarkerAndKeepTheirOwnGlobals) {
  start({"/d"});
  // Before the marker exists a thread with an event loop is taken for a first thread.
  EXPECT_EQ(inWorker().first.role, ThreadRole::First);

  ASSERT_FALSE(startRoutine().error);
  thisThread().settings.ThumbW = 99;  // the first thread's live record
  // From here on, threads of this process find the marker and start as workers.
  setProcessMarker(markerCaption());

  auto [result, workerGlobals] = inWorker();
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.role, ThreadRole::Worker);
  EXPECT_TRUE(workerGlobals.FastCache);
  EXPECT_EQ(workerGlobals.settings.ThumbW, 72);  // its own copy, from the registry
  EXPECT_EQ(thisThread().settings.ThumbW, 99);

  // Another process id's marker is not ours.
  setProcessMarker(QStringLiteral("Corvane81"));
  EXPECT_EQ(inWorker().first.role, ThreadRole::First);
}

TEST_F(StartRoutine, AThreadWithoutAnEventLoopCannotStart) {
  start({});
  setProcessMarker(markerCaption());
  StartResult r;
  // A plain std::thread has no Qt event loop, which is the case that makes startRoutine fail with
  // kErrStartingThread.
  std::thread t([&r] { r = startRoutine(); });
  t.join();
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, kErrStartingThread);
  EXPECT_EQ(r.error->description, QStringLiteral("Internal error starting thread"));
}

TEST_F(StartRoutine, AStartByAutomationIsRefusedInTheFirstThreadOnly) {
  // The first thread refuses an automation start, but once the marker exists a worker started with
  // the same command line is accepted.
  start({"-Embedding"});
  StartResult r = startRoutine();
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, kErrStartedByAutomation);
  EXPECT_EQ(r.error->description, QStringLiteral("Application can't be started with Automation"));

  setProcessMarker(markerCaption());
  EXPECT_EQ(inWorker().first.role, ThreadRole::Worker);
}

TEST(StartUp, MarkerCaptionIsTheTitleAndTheProcessId) {
  // The caption is the title followed by the decimal process id, which is how
  // ThreadsAreToldApartByTheMarkerAndKeepTheirOwnGlobals builds a marker that is not its own.
  EXPECT_EQ(markerCaption(), QStringLiteral("Corvane8") + QString::number(getpid()));
}

}  // namespace
}  // namespace corvane8
