#pragma once
// The image processing library: scaling, sharpening and smoothing, brightness and contrast,
// automatic contrast, mirroring. Two operations take a Dib; the others take a QImage by reference
// and put a new image into it when they produce one, leaving it untouched otherwise. Callers tell
// "changed" by comparing QImage::cacheKey() before and after (a null or unchanged image means no
// change), as they would compare bitmap handles.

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

// A Dib of exactly newWidth x newHeight (24 bits; palette inputs are expanded). Shrinking
// averages every source pixel that falls in a target pixel (an exact area filter, so no moire);
// enlarging interpolates bilinearly. The same Dib comes back (moved) when the size is unchanged;
// null when a size is not positive or the input is null.
Dib ScaleDib(Dib dib, int newWidth, int newHeight);

// "High Quality": a mild unsharp mask over `rect` that restores the crispness a downscale takes
// away, with a light smoothing of isolated noise. `mode` 6 is the only mode the program uses.
// Gives the new Dib, or a null Dib for no change (null input, empty rectangle, unknown mode).
Dib Better(const Dib& dib, int mode, DibRect rect);

// Brightness and contrast, each -100..100 (0 leaves the image as it is); the three tens are the
// caller's fixed values (gamma per channel, 10 meaning 1.0).
void VEnhanceBMP(QImage& bitmap, int brightness, int contrast, int red = 10, int green = 10,
                 int blue = 10);
// Sharpness -9..9: positive sharpens by an unsharp mask, negative blurs; 0 is no change.
void VBetterBMP(QImage& bitmap, double amount);
// Stretches each image's luminance so that the darkest and lightest 0.5% become black and white.
void VAutoContrastBMP(QImage& bitmap);
// Smoothing: a 3x3 median-of-neighbours filter that removes specks and keeps edges.
void VPixelFixBMP(QImage& bitmap);
// (0, 1) mirrors top to bottom; (1, 0) left to right.
void ILMirrorBMP(QImage& bitmap, int leftToRight, int topToBottom);

}  // namespace corvane8
