#pragma once
// The display transitions: how a rendered surface is brought onto a pane, strip by strip, with a
// pause after each frame. The geometry is computed here; the pane plays the frames from a timer,
// so the window keeps painting and answering keys while a transition runs.

#include <QRect>
#include <vector>

#include "viewer/display_surface.h"

namespace corvane8 {

// One frame: the pane rectangles copied from the surface, after which the transition pauses.
// A destination point (dx, dy) takes its pixel from the surface at
// (srcLeft + dx - destLeft, srcTop + dy - destTop). Rectangles may reach past the placed image;
// the pane clips them to it.
using TransitionFrame = std::vector<QRect>;

// The frames of `effect` for `placement` with step parameter `iter` (E_Iter). Effect 0 is one
// frame with the whole image; an effect past 5, or an iter of 0 or less for the effects that
// divide by it or step by it (1, 2, 3 and 5), gives no frames (nothing is drawn). A placement or
// iter far beyond any pane (a side over 65536 pixels) is shown in one frame, as effect 0.
//
// The frames, with s = iter, centre c and k counting steps from 0:
//  1  (w div s) div 2 + 1 frames of two columns s wide: [c - (k+1)s, c - ks) and [c + ks, c + (k+1)s).
//  2  the same with rows of height s about the vertical centre.
//  3  s frames of two bands h div s rows high: band k and band s - 1 - k; the last band also takes
//     the h mod s rows below it. For an odd s the middle frame holds the same band twice.
//  4  5-pixel columns, L_k at x + 10k from the left and R_k at x + e - 5 - 10k from the right (e is
//     5 (w div 5) rounded up to a multiple of 10), for k up to (w div 5) div 2. The pause falls
//     between L_k and R_k as well as after R_k, so the frames are {L0}, {R0, L1}, ..., {R_last}.
//  5  w div s frames of a square of side 2(k+1)s about the centre. An image narrower than s gets
//     no frame. Where the last square does not cover the image (one more than twice as tall as it
//     is wide), one more frame holds the whole image, so that no band of it is left out.
// The centres of effects 2 and 5 are held in 16 bits and wrap past 32767.
std::vector<TransitionFrame> TransitionFrames(TransitionEffect effect, const Placement& placement,
                                              int iter);

// The names shown in the options list, by index.
QString transitionName(TransitionEffect effect);

}  // namespace corvane8
