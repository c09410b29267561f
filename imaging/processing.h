#pragma once
// The image processing library: scaling, sharpening and smoothing, brightness and contrast,
// automatic contrast, mirroring. Two operations take a Dib; the others take a QImage by reference
// and put a new image into it when they produce one, leaving it untouched otherwise. Callers tell
// "changed" by comparing QImage::cacheKey() before and after (a null or unchanged image means no
// change). The images they put in are Format_RGB32 (a mirror
// keeps the format it was given).

#include <QImage>

#include "imaging/dib.h"

namespace corvane8 {

// A rectangle in Dib pixels, top-down: left and top inclusive, right and bottom exclusive.
struct DibRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A Dib of exactly newWidth x newHeight, 24 bits (palette and 32-bit inputs are expanded, alpha
// composed over white). Shrinking a side averages every source pixel that falls in a target pixel,
// weighted by the share of it that falls there (an exact area filter, so no moire); enlarging a
// side interpolates linearly. The same Dib comes back (moved, whatever its depth) when the size is
// unchanged; null when a size is not positive or the input is null.
Dib ScaleDib(Dib dib, int newWidth, int newHeight);

// "High Quality": a light smoothing of isolated noise (specks of one or two pixels), then a mild
// unsharp mask that restores the crispness a downscale takes away, over `rect` (clipped to the
// bitmap). `mode` 6 is the only mode the program uses. Gives a new 24-bit Dib of the whole bitmap,
// or a null Dib for no change (null input, empty rectangle, unknown mode, nothing to improve).
Dib Better(const Dib& dib, int mode, DibRect rect);

// Brightness and contrast, each -100..100 as the sliders give them (0 and 0 leave the image as it
// is). Brightness lifts or lowers every level by up to 128; contrast scales the distance from
// mid-grey, doubling it at +50 and quartering it at -100. The three tens are the caller's fixed
// values: a gamma per channel (red, green, blue), 10 meaning 1.0. Any values that are not neutral
// give a new image, even where no pixel happens to move.
void VEnhanceBMP(QImage& bitmap, int brightness, int contrast, int red = 10, int green = 10,
                 int blue = 10);
// Sharpness -9..9: positive sharpens by an unsharp mask, negative blurs (more the further from 0);
// 0 is no change, any other amount gives a new image.
void VBetterBMP(QImage& bitmap, double amount);
// Stretches the levels so that the darkest and the lightest 0.5% of the pixels by luminance become
// black and white (the same mapping on each channel). No change for a flat image or one that
// already spans the whole range.
void VAutoContrastBMP(QImage& bitmap);
// Smoothing: a centre-weighted 3x3 median that clamps each value between the second lowest and
// second highest of its eight neighbours. Specks of one or two pixels go; edges, corners and
// one-pixel lines stay. No change when no pixel moves.
void VPixelFixBMP(QImage& bitmap);
// (0, 1) mirrors top to bottom; (1, 0) left to right; (1, 1) both; (0, 0) is no change.
void ILMirrorBMP(QImage& bitmap, int leftToRight, int topToBottom);

}  // namespace corvane8
