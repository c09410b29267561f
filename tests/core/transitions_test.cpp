#include "viewer/transitions.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace corvane8 {
namespace {

constexpr TransitionEffect kEffects[] = {TransitionEffect::None,
                                         TransitionEffect::WipeHorizontalFromCenter,
                                         TransitionEffect::WipeVerticalFromCenter,
                                         TransitionEffect::WipeVerticalFromTop,
                                         TransitionEffect::CurtainHorizontalFromEdge,
                                         TransitionEffect::ExpandFromCenter};

const QRect& only(const TransitionFrame& frame) { return frame.at(0); }

// Which pixels of the placed image the frames reach, clipped to it as the pane clips them.
std::vector<bool> covered(const std::vector<TransitionFrame>& frames, const Placement& p) {
  const QRect placed(p.destLeft, p.destTop, p.width, p.height);
  std::vector<bool> hit(std::size_t(p.width) * std::size_t(p.height), false);
  for (const TransitionFrame& frame : frames) {
    for (const QRect& r : frame) {
      const QRect c = r.intersected(placed);
      for (int y = c.top(); y < c.top() + c.height(); ++y) {
        for (int x = c.left(); x < c.left() + c.width(); ++x) {
          hit[std::size_t(y - p.destTop) * std::size_t(p.width) + std::size_t(x - p.destLeft)] =
              true;
        }
      }
    }
  }
  return hit;
}

TEST(Transitions, NamesInTheOptionsOrder) {
  const char* names[] = {"None",
                         "Wipe Horizontal from Center",
                         "Wipe Vertical from Center",
                         "Wipe Vertical from Top",
                         "Curtain Horizontal from Edge",
                         "Expand from Center"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(transitionName(TransitionEffect(i)), QString::fromLatin1(names[i]));
  EXPECT_TRUE(transitionName(TransitionEffect(6)).isEmpty());
  EXPECT_TRUE(transitionName(TransitionEffect(255)).isEmpty());
}

TEST(Transitions, StepCounts) {
  struct Case {
    TransitionEffect effect;
    int w, h, iter;
    std::size_t frames;
  } cases[] = {
      {TransitionEffect::None, 800, 600, 20, 1},
      {TransitionEffect::WipeHorizontalFromCenter, 800, 600, 20, 21},  // 40 div 2 + 1
      {TransitionEffect::WipeHorizontalFromCenter, 10, 5, 3, 2},
      {TransitionEffect::WipeVerticalFromCenter, 800, 600, 20, 16},  // 30 div 2 + 1
      {TransitionEffect::WipeVerticalFromTop, 800, 479, 20, 20},
      {TransitionEffect::WipeVerticalFromTop, 800, 3, 20, 20},      // more bands than rows
      {TransitionEffect::CurtainHorizontalFromEdge, 23, 10, 0, 4},  // 3 steps, a pause inside each
      {TransitionEffect::CurtainHorizontalFromEdge, 800, 10, 20, 82},  // 81 steps
      {TransitionEffect::ExpandFromCenter, 1300, 900, 5, 260},
      {TransitionEffect::ExpandFromCenter, 4, 4, 5, 0},  // narrower than one step
      // No effect, and no division by a zero step.
      {TransitionEffect{6}, 800, 600, 20, 0},
      {TransitionEffect{255}, 800, 600, 20, 0},
      {TransitionEffect::WipeHorizontalFromCenter, 800, 600, 0, 0},
      {TransitionEffect::WipeVerticalFromCenter, 800, 600, 0, 0},
      {TransitionEffect::WipeVerticalFromTop, 800, 600, 0, 0},
      {TransitionEffect::ExpandFromCenter, 800, 600, 0, 0},
      {TransitionEffect::None, 800, 600, 0, 1},
  };
  for (const Case& c : cases) {
    const auto frames = TransitionFrames(c.effect, Placement{c.w, c.h, 3, 4, 0, 0}, c.iter);
    EXPECT_EQ(frames.size(), c.frames) << "effect " << static_cast<int>(c.effect) << " " << c.w
                                       << "x" << c.h << " iter " << c.iter;
  }
}

TEST(Transitions, StripGeometry) {
  const int x = 7, y = 11;
  {
    // Two 3-pixel columns a step, outwards from c = x + 5: [c-6, c+6) in all.
    const auto f = TransitionFrames(TransitionEffect::WipeHorizontalFromCenter,
                                    Placement{10, 4, x, y, 0, 0}, 3);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], (TransitionFrame{QRect(x + 2, y, 3, 4), QRect(x + 5, y, 3, 4)}));
    EXPECT_EQ(f[1], (TransitionFrame{QRect(x - 1, y, 3, 4), QRect(x + 8, y, 3, 4)}));
  }
  {
    // 20 bands of 23 rows; the last also takes the 19 left over and ends at the image's bottom.
    const auto f =
        TransitionFrames(TransitionEffect::WipeVerticalFromTop, Placement{50, 479, x, y, 0, 0}, 20);
    ASSERT_EQ(f.size(), 20u);
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(f[std::size_t(k)].size(), 2u);
      EXPECT_EQ(f[std::size_t(k)][0].top(), y + 23 * k);
      EXPECT_EQ(f[std::size_t(k)][1].top(), y + 23 * (19 - k));
    }
    const QRect last = f[0][1];
    EXPECT_EQ(last.height(), 42);
    EXPECT_EQ(last.top() + last.height(), y + 479);
    EXPECT_EQ(f[5][0].height(), 23);
  }
  {
    // w = 23: q = 4, e = 20. Left columns x, x+10, x+20; right ones x+15, x+5, x-5, each after a pause.
    const auto f = TransitionFrames(TransitionEffect::CurtainHorizontalFromEdge,
                                    Placement{23, 6, x, y, 0, 0}, 20);
    const std::vector<TransitionFrame> want = {
        {QRect(x, y, 5, 6)},
        {QRect(x + 15, y, 5, 6), QRect(x + 10, y, 5, 6)},
        {QRect(x + 5, y, 5, 6), QRect(x + 20, y, 5, 6)},
        {QRect(x - 5, y, 5, 6)},
    };
    EXPECT_EQ(f, want);
  }
  {
    // A square growing by s on each side about (x + 50, y + 20).
    const auto f =
        TransitionFrames(TransitionEffect::ExpandFromCenter, Placement{100, 40, x, y, 0, 0}, 5);
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(only(f[0]), QRect(x + 45, y + 15, 10, 10));
    EXPECT_EQ(only(f[19]), QRect(x - 50, y - 80, 200, 200));
  }
  {
    // The vertical centre is a 16-bit number: past 32767 it wraps.
    const auto f = TransitionFrames(TransitionEffect::WipeVerticalFromCenter,
                                    Placement{10, 10, 0, 40000, 0, 0}, 5);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0][1].top(), 40005 - 65536);
    const auto g = TransitionFrames(TransitionEffect::WipeVerticalFromCenter,
                                    Placement{10, 10, 0, 30000, 0, 0}, 5);
    EXPECT_EQ(g[0][1].top(), 30005);
  }
}

TEST(Transitions, EveryEffectCoversThePlacedImage) {
  struct Size {
    int w, h, x, y;
  } sizes[] = {{1, 1, 0, 0},     {10, 10, 3, 0},  {23, 7, 0, 5}, {64, 48, 2, 2},
               {101, 99, 13, 1}, {160, 60, 0, 0}, {9, 16, 4, 4}};
  for (const TransitionEffect effect : kEffects) {
    for (int iter : {1, 3, 7, 20, 50}) {
      for (const Size& s : sizes) {
        const Placement p{s.w, s.h, s.x, s.y, 0, 0};
        const auto frames = TransitionFrames(effect, p, iter);
        const auto hit = covered(frames, p);
        const std::size_t missed = std::size_t(std::count(hit.begin(), hit.end(), false));
        // An image narrower than one step of the growing square gets no frame: the pane shows it
        // at once. Every other image, also one more than twice as tall as it is wide, is covered.
        if (effect == TransitionEffect::ExpandFromCenter && s.w < iter) {
          EXPECT_TRUE(frames.empty()) << "effect 5 " << s.w << "x" << s.h << " iter " << iter;
        } else {
          EXPECT_EQ(missed, 0u) << "effect " << static_cast<int>(effect) << " " << s.w << "x" << s.h
                                << " iter " << iter;
        }
      }
    }
  }
}

TEST(Transitions, ExpandFromCenterFinishesATallPortrait) {
  // A 1080 x 2400 portrait fitted to a 600-pixel-high pane: the squares stop at the width, the
  // last frame brings the whole image. Wide images need no such frame.
  struct Case {
    Placement p;
    int iter;
    std::size_t frames;
  } cases[] = {
      {{270, 600, 365, 0, 0, 0}, 20, 13 + 1},
      {{1080, 2400, 0, 0, 0, 0}, 20, 54 + 1},
      {{8, 40, 2, 3, 0, 0}, 3, 2 + 1},
      {{800, 600, 0, 0, 0, 0}, 20, 40},
  };
  for (const Case& c : cases) {
    const auto frames = TransitionFrames(TransitionEffect::ExpandFromCenter, c.p, c.iter);
    ASSERT_EQ(frames.size(), c.frames) << c.p.width << "x" << c.p.height;
    const auto hit = covered(frames, c.p);
    EXPECT_EQ(std::count(hit.begin(), hit.end(), false), 0) << c.p.width << "x" << c.p.height;
    if (c.frames > std::size_t(c.p.width / c.iter)) {
      EXPECT_EQ(only(frames.back()), QRect(c.p.destLeft, c.p.destTop, c.p.width, c.p.height));
    }
  }
}

TEST(Transitions, PlayingTheFramesGivesThePlacedImage) {
  // The frames played with the copy rule, pane clipping included, end with the same pane as a
  // plain copy of the placed part of the surface, also when the surface is panned.
  std::mt19937 rng(5);
  QImage surface(90, 70, QImage::Format_RGB32);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x)
      surface.setPixel(x, y, qRgb(rng() & 255, rng() & 255, rng() & 255));
  DisplaySurface s;
  s.surface = surface;
  s.ImageW = 90;
  s.ImageH = 70;
  s.PaneW = 75;  // narrower than the image: panned to its centre
  s.PaneH = 83;  // taller: margins above and below
  const Placement p = s.ComputePlacement();
  const QColor view(20, 30, 40);

  QImage plain(75, 83, QImage::Format_RGB32);
  plain.fill(Qt::black);
  {
    QPainter painter(&plain);
    DrawPlaced(painter, s, p, view);
  }
  for (const TransitionEffect effect : kEffects) {
    QImage pane(75, 83, QImage::Format_RGB32);
    pane.fill(Qt::black);
    {
      QPainter painter(&pane);
      PaintMargins(painter, p, view);
      painter.setClipRect(QRect(p.destLeft, p.destTop, p.width, p.height));
      for (const TransitionFrame& frame : TransitionFrames(effect, p, 7)) {
        for (const QRect& r : frame) {
          painter.drawImage(r.topLeft(), surface,
                            r.translated(p.srcLeft - p.destLeft, p.srcTop - p.destTop));
        }
      }
    }
    EXPECT_EQ(pane, plain) << "effect " << static_cast<int>(effect);
  }
}

TEST(Transitions, PlacementsBeyondAnyPaneComeInOneFrame) {
  const Placement huge{100000, 10, 0, 0, 0, 0};
  for (const TransitionEffect effect : kEffects) {
    if (effect == TransitionEffect::None) continue;
    const auto f = TransitionFrames(effect, huge, 20);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(only(f[0]), QRect(0, 0, 100000, 10));
  }
  EXPECT_EQ(TransitionFrames(TransitionEffect::WipeVerticalFromTop, Placement{10, 10, 0, 0, 0, 0},
                             1 << 30)
                .size(),
            1u);
  EXPECT_TRUE(
      TransitionFrames(TransitionEffect::WipeHorizontalFromCenter, Placement{-1, 10, 0, 0, 0, 0}, 5)
          .empty());
}

}  // namespace
}  // namespace corvane8
