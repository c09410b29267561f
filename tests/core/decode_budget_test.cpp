// The memory budget of decodes in flight: what fits is counted, what does not waits for memory
// given back, a reservation larger than the budget passes alone, and a thread never waits on what
// it holds itself.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "imaging/codec.h"
#include "imaging/decode_budget.h"

namespace corvane8 {
namespace {

TEST(DecodeBudget, CountsWhatFitsAndAdmitsAnOversizedOneAlone) {
  DecodeBudget budget(100);
  const struct {
    const char* step;
    std::int64_t bytes;
    bool admitted;
    std::int64_t inFlight;
  } steps[] = {
      {"first", 60, true, 60},
      {"second fits", 40, true, 100},
      {"third does not", 1, false, 100},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(budget.tryAcquire(s.bytes), s.admitted) << s.step;
    EXPECT_EQ(budget.inFlight(), s.inFlight) << s.step;
  }
  budget.release(60);
  budget.release(40);
  EXPECT_TRUE(budget.tryAcquire(500)) << "larger than the budget, but nothing else in flight";
  EXPECT_FALSE(budget.tryAcquire(1));
  budget.release(500);
  EXPECT_EQ(budget.inFlight(), 0);
  EXPECT_EQ(budget.peak(), 500);
}

TEST(DecodeBudget, AReservationThatDoesNotFitWaitsForMemoryGivenBack) {
  DecodeBudget budget(100);
  budget.acquire(80);
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::thread second([&] {
    budget.acquire(50);  // 130 > 100: only after the 80 are given back
    sawRelease = released.load();
    budget.release(50);
  });
  released = true;
  budget.release(80);
  second.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(budget.inFlight(), 0);
  EXPECT_LE(budget.peak(), 80);
}

TEST(DecodeBudget, NestedAndSmallReservationsNeverWait) {
  constexpr std::int64_t kLarge = kNeverWaitPixels + 1;
  DecodeBudget budget(kLarge * kDecodeBytesPerPixel);
  {
    const DecodeReservation outer(kLarge, budget);  // the whole budget
    const DecodeReservation inner(kLarge, budget);  // over it, but held by the same thread
    EXPECT_EQ(budget.inFlight(), 2 * kLarge * kDecodeBytesPerPixel);
  }
  EXPECT_EQ(budget.inFlight(), 0);

  // Another thread holds the whole budget: a thumbnail-sized decode is counted and goes on.
  budget.acquire(budget.limit());
  std::thread small([&] {
    const DecodeReservation thumbnail(kNeverWaitPixels, budget);
    EXPECT_EQ(budget.inFlight(), budget.limit() + kNeverWaitPixels * kDecodeBytesPerPixel);
  });
  small.join();
  budget.release(budget.limit());
  EXPECT_EQ(budget.inFlight(), 0);
}

// Every decoder reserves what its picture costs for as long as it runs, and gives it back.
TEST(DecodeBudget, DecodersReserveWhileTheyRun) {
  Dib source = Dib::create(64, 32, 24);
  std::vector<std::uint8_t> bmp, gif, png, pcx, jpg;
  ASSERT_TRUE(encodeBmp(bmp, 24, source));
  ASSERT_TRUE(encodeGif(gif, 8, source));
  ASSERT_TRUE(encodePng(png, 24, source));
  ASSERT_TRUE(encodePcx(pcx, 24, source));
  ASSERT_TRUE(encodeJpeg(jpg, 90, source));
  const struct {
    const char* name;
    Dib (*decode)(const std::vector<std::uint8_t>&);
    const std::vector<std::uint8_t>& bytes;
  } cases[] = {
      {"bmp", [](const std::vector<std::uint8_t>& b) { return decodeBmp(b, 24); }, bmp},
      {"gif", [](const std::vector<std::uint8_t>& b) { return decodeGif(b, 24); }, gif},
      {"png", [](const std::vector<std::uint8_t>& b) { return decodePng(b, 24); }, png},
      {"pcx", [](const std::vector<std::uint8_t>& b) { return decodePcx(b, 24); }, pcx},
      {"jpeg", [](const std::vector<std::uint8_t>& b) { return decodeJpeg(b, 24, 1); }, jpg},
  };
  DecodeBudget& budget = decodeBudget();
  for (const auto& c : cases) {
    budget.resetPeak();
    EXPECT_FALSE(c.decode(c.bytes).isNull()) << c.name;
    EXPECT_EQ(budget.peak(), 64 * 32 * kDecodeBytesPerPixel) << c.name;
    EXPECT_EQ(budget.inFlight(), 0) << c.name;
  }
}

}  // namespace
}  // namespace corvane8
