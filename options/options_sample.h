#pragma once
// The options dialog's live sample: one thumbnail cell drawn by the thumbnail grid's own painter
// with the values the dialog holds, and which of the three thumbnail colours a point of it shows.

#include "base/settings.h"
#include "options/options_model.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace corvane8 {

// The sample's picture box.
inline constexpr QSize kSampleSize{240, 180};

// What the sample cell's captions read: a made-up file of each caption kind.
inline constexpr const char* kSampleName = "Image001.jpg";
QString sampleCaption(CaptionKind kind);

// The cell the grid draws for `s`, with `kind` as its second caption line: one cell of a grid of
// one file that has no thumbnail yet, CW x CH pixels, in `font` (the grid box's font).
QImage drawSampleCell(const Settings& s, CaptionKind kind, const QFont& font);

// The sample: the box cleared with `background`, the cell at its top left (cut at the box's
// edges) and, in the text colour, the thumbnail size the cell stands for (" 72X54 ") centred in
// the cell.
QImage drawThumbSample(const Settings& s, CaptionKind kind, const QFont& font,
                       const QColor& background);
// Where drawThumbSample writes the size: the only pixels in which the sample differs from the cell.
QRect sampleLabelRect(const Settings& s, const QFont& font);
QString sampleLabel(const Settings& s);

// The colour a point of the sample shows: the text colour on the caption band under the image box
// (captions shown), the back colour on the image box, the frame colour everywhere else.
ThumbColour sampleColourAt(const Settings& s, QPoint p);

}  // namespace corvane8
