#include "viewer/transitions.h"

#include <cstdint>

namespace corvane8 {

namespace {

// Beyond these sizes and offsets no pane exists, nor such a step from the 8-bit setting; they are
// shown in one frame rather than risk coordinates that overflow or millions of frames.
constexpr int kMaxAnimatedSide = 1 << 16;
constexpr int kMaxAnimatedOffset = 1 << 20;

// The animations have always held their centre in a 16-bit integer; it matters only past 32767
// pixels, where it wraps.
int centre16(int half, int offset) { return std::int16_t(half + offset); }

std::vector<TransitionFrame> wholeImage(const Placement& p) {
  return {TransitionFrame{QRect(p.destLeft, p.destTop, p.width, p.height)}};
}

}  // namespace

std::vector<TransitionFrame> TransitionFrames(TransitionEffect effect, const Placement& placement,
                                              int iter) {
  const int x = placement.destLeft, y = placement.destTop;
  const int w = placement.width, h = placement.height;
  const int s = iter;
  std::vector<TransitionFrame> frames;

  if (effect > TransitionEffect::ExpandFromCenter) return frames;
  if (effect == TransitionEffect::None) return wholeImage(placement);
  if (w < 0 || h < 0) return frames;
  if (w > kMaxAnimatedSide || h > kMaxAnimatedSide || x < -kMaxAnimatedOffset ||
      x > kMaxAnimatedOffset || y < -kMaxAnimatedOffset || y > kMaxAnimatedOffset ||
      s > kMaxAnimatedSide) {
    return wholeImage(placement);
  }
  // The strip width, the growth step and the band count are all E_Iter; only the curtain has a
  // fixed column width. A negative value cannot come from the 8-bit setting.
  if (effect != TransitionEffect::CurtainHorizontalFromEdge && s <= 0) return frames;

  switch (effect) {
    case TransitionEffect::WipeHorizontalFromCenter: {
      const int c = w / 2 + x;
      const int steps = (w / s) / 2 + 1;
      frames.reserve(std::size_t(steps));
      for (int k = 0; k < steps; ++k) {
        frames.push_back({QRect(c - (k + 1) * s, y, s, h), QRect(c + k * s, y, s, h)});
      }
      break;
    }
    case TransitionEffect::WipeVerticalFromCenter: {
      const int c = centre16(h / 2, y);
      const int steps = (h / s) / 2 + 1;
      frames.reserve(std::size_t(steps));
      for (int k = 0; k < steps; ++k) {
        frames.push_back({QRect(x, c - (k + 1) * s, w, s), QRect(x, c + k * s, w, s)});
      }
      break;
    }
    case TransitionEffect::WipeVerticalFromTop: {
      const int n = s;
      const int b = h / n;
      // The last band also takes the rows the division leaves over.
      auto band = [&](int k) { return QRect(x, y + k * b, w, k == n - 1 ? b + h % n : b); };
      frames.reserve(std::size_t(n));
      for (int k = 0; k < n; ++k) frames.push_back({band(k), band(n - 1 - k)});
      break;
    }
    case TransitionEffect::CurtainHorizontalFromEdge: {
      constexpr int kColumn = 5;
      const int q = w / kColumn;
      // 5q rounded up to a multiple of 10, so the right-hand comb fills the second half of each
      // ten-pixel pair.
      const int e = q % 2 == 0 ? kColumn * q : kColumn * (q + 1);
      const int steps = q / 2 + 1;
      auto left = [&](int k) { return QRect(x + 2 * kColumn * k, y, kColumn, h); };
      auto right = [&](int k) { return QRect(x + e - kColumn - 2 * kColumn * k, y, kColumn, h); };
      // A pause falls between the left and the right column of each step, so a frame holds the
      // right column of one step and the left column of the next.
      frames.reserve(std::size_t(steps) + 1);
      frames.push_back({left(0)});
      for (int k = 0; k + 1 < steps; ++k) frames.push_back({right(k), left(k + 1)});
      frames.push_back({right(steps - 1)});
      break;
    }
    case TransitionEffect::ExpandFromCenter: {
      const int cx = centre16(w / 2, x), cy = centre16(h / 2, y);
      const int steps = w / s;
      frames.reserve(std::size_t(steps));
      for (int k = 0; k < steps; ++k) {
        const int half = (k + 1) * s;
        frames.push_back({QRect(cx - half, cy - half, 2 * half, 2 * half)});
      }
      // The square grows with the width; on an image more than twice as tall as it is wide it
      // stops short of the top and the bottom, where the previous picture would stay. The last
      // frame then brings the whole image.
      const QRect placed(x, y, w, h);
      if (!frames.empty() && !frames.back().front().contains(placed)) frames.push_back({placed});
      break;
    }
    default:
      break;
  }
  return frames;
}

QString transitionName(TransitionEffect effect) {
  switch (effect) {
    case TransitionEffect::None:
      return QStringLiteral("None");
    case TransitionEffect::WipeHorizontalFromCenter:
      return QStringLiteral("Wipe Horizontal from Center");
    case TransitionEffect::WipeVerticalFromCenter:
      return QStringLiteral("Wipe Vertical from Center");
    case TransitionEffect::WipeVerticalFromTop:
      return QStringLiteral("Wipe Vertical from Top");
    case TransitionEffect::CurtainHorizontalFromEdge:
      return QStringLiteral("Curtain Horizontal from Edge");
    case TransitionEffect::ExpandFromCenter:
      return QStringLiteral("Expand from Center");
    default:
      return {};
  }
}

}  // namespace corvane8
