#pragma once
// The mouse wheel in whole notches. A notch of an ordinary wheel is 120 (eighths of a degree);
// touchpads and fine-stepping wheels send smaller deltas, which add up here until they make one.

#include <cstdlib>

namespace corvane8 {

class WheelSteps {
 public:
  static constexpr int kNotch = 120;

  // The notches completed with `angleDelta`: positive for a turn away from the user (up),
  // negative towards. A turn the other way drops what was left of the last one.
  int take(int angleDelta) {
    if ((angleDelta > 0 && rest_ < 0) || (angleDelta < 0 && rest_ > 0)) rest_ = 0;
    rest_ += angleDelta;
    const int notches = rest_ / kNotch;
    rest_ -= notches * kNotch;
    return notches;
  }

 private:
  int rest_ = 0;
};

}  // namespace corvane8
