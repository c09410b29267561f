#pragma once
// A process-wide budget for the memory that decodes in flight hold together. Each decoder reserves
// what its declared picture will cost once the header is read and before it allocates, and gives
// it back when it returns (the bitmap it hands out is the caller's from then on). A reservation
// that does not fit waits until enough has been given back, so that a machine with many cores,
// decoding a picture on each, cannot multiply the peak; one that is larger than the whole budget is
// admitted once nothing else is in flight, so a single huge picture still decodes on its own.
//
// A reservation waits only before its thread holds one: a decoder that runs inside another
// decode (a fallback, a conversion) is counted without waiting, so that no thread waits on memory
// it holds itself.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvane8 {

class DecodeBudget {
 public:
  explicit DecodeBudget(std::int64_t bytes) : limit_(bytes) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  // Waits until `bytes` fit (or nothing else is in flight), then counts them.
  void acquire(std::int64_t bytes);
  // Counts `bytes` if they fit now (or nothing else is in flight); false, and nothing counted,
  // otherwise.
  bool tryAcquire(std::int64_t bytes);
  // Counts `bytes` whatever is in flight.
  void acquireNow(std::int64_t bytes);
  void release(std::int64_t bytes);

  std::int64_t limit() const { return limit_; }
  std::int64_t inFlight() const;
  // The most that was in flight at once since the last reset.
  std::int64_t peak() const;
  void resetPeak();

 private:
  bool fits(std::int64_t bytes) const { return inFlight_ == 0 || inFlight_ + bytes <= limit_; }
  void count(std::int64_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  const std::int64_t limit_;
  std::int64_t inFlight_ = 0;
  std::int64_t peak_ = 0;
};

// The budget every decoder reserves from: 1 GiB.
DecodeBudget& decodeBudget();

// What a decode of a picture of `pixels` holds at most: the bitmap at up to 4 bytes a pixel and a
// conversion of it (a 24-bit copy, the quantiser's 32-bit input and its indices).
inline constexpr std::int64_t kDecodeBytesPerPixel = 8;

// Pictures up to this size (8 MB of decoding at most) are counted but never wait: the thumbnails
// the window's thread draws from the cache must not stand behind a large picture being decoded.
inline constexpr std::int64_t kNeverWaitPixels = std::int64_t(1) << 20;

// A decoder's reservation for its whole run. It waits in the constructor unless this thread
// already holds a reservation or the picture is small; then it only counts.
class DecodeReservation {
 public:
  explicit DecodeReservation(std::int64_t pixels, DecodeBudget& budget = decodeBudget());
  ~DecodeReservation();
  DecodeReservation(const DecodeReservation&) = delete;
  DecodeReservation& operator=(const DecodeReservation&) = delete;

 private:
  DecodeBudget& budget_;
  std::int64_t bytes_;
};

}  // namespace corvane8
