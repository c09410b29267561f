#pragma once
// Saving images: the shown image over its file or under a new name (Save, Save As, the
// adjustments' Apply), and a bitmap made in memory (a cropped area, a scan) under a name the user
// chooses. Whatever is saved is written at the file's own size: the changes are made on the whole
// decoded picture, never on the part of it a pane shows. Every write goes to a temporary file
// beside the target, which takes the target's name only once it is complete.

#include "base/settings.h"
#include "editing/image_edits.h"
#include "imaging/dib.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvane8 {

// What the save dialog is opened with.
struct SaveDialogRequest {
  QString title;
  QString folder;
  QString fileName;       // the first file name; may be empty
  QString defaultSuffix;  // added to a name typed without one
  QStringList filters;
  int selectedFilter = 2;  // "Jpeg (*.jpg)"
  // The dialog asks before a name that exists is taken. Save As asks itself, after the dialog.
  bool confirmOverwrite = true;
  bool operator==(const SaveDialogRequest&) const = default;
};
// The dialog step: the chosen path, or nothing when cancelled.
using AskSavePath = std::function<std::optional<QString>(const SaveDialogRequest&)>;

// The save dialog's filters, in order.
QStringList saveFilters();

enum class NewImageKind : std::uint8_t { Scan, Crop };
// The first file name offered for a scan made at `when`: NewScanAt_mm-dd-yyyy_hh;mm;ss.
QString scanFileName(const QDateTime& when);

// Writes `dib` to `path` in the format `ext` names (lower case); false for a format without an
// encoder or a failed encode or write, with errno telling a write's failure.
using ImageEncoder = std::function<bool(const QString& path, const QString& ext, const Dib& dib,
                                        int depth, int quality)>;
bool encodeByExtension(const QString& path, const QString& ext, const Dib& dib, int depth,
                       int quality);
// Whether a picture can be written in the format of the extension `ext` (lower case).
bool hasEncoder(const QString& ext);

enum class WriteMode : std::uint8_t {
  NewOnly,  // the name must be free when the file is put in place
  Replace,  // the user said an existing file may be replaced
};

// How a write ended: written, or the reason the target was left as it was (the system's words for
// a full disk or a folder that may not be written, or the format that has no encoder).
struct WriteResult {
  QString failure;  // empty when written
  bool ok() const { return failure.isEmpty(); }
  explicit operator bool() const { return ok(); }
};

// Encodes into a temporary file beside `target` and gives it the target's name only when the
// encode succeeded and left a file that is not empty; an existing target keeps its permissions.
// On any failure the temporary is removed and the target is what it was. With `metadataSource`,
// the photo's metadata (EXIF, IPTC, XMP, ICC) of that file is put into the temporary first, as
// true of the written pixels; a failure there is not the save's: the pixels are saved without it.
WriteResult writeImageFile(const QString& target, const Dib& dib, int depth, int quality,
                           WriteMode mode, const ImageEncoder& encode = encodeByExtension,
                           const QString& metadataSource = {});

// The picture a Save writes: the whole shown picture at the file's own size with its changes.
struct ShownPicture {
  Dib whole;             // null: the shown file is decoded again
  bool changed = false;  // some change was made to it on screen
};

// What saving needs of the main window.
class SaveHost {
 public:
  virtual ~SaveHost() = default;
  virtual QString currentFolder() const = 0;
  // The file the shown image was decoded from; empty when none is shown.
  virtual QString shownImagePath() const = 0;
  virtual bool askOverwrite(const QString& path) = 0;  // "File already exist, ..."
  virtual void updateFolderTotals(bool before) = 0;
  // A file of the current folder was written: its row is added, or takes the new size and date.
  virtual void listFile(const QString& name) = 0;
  // A new image was saved into the current folder: its row goes at the end of the list (selected
  // and shown when `select`), and the thumbnails are made again.
  virtual void listNewImage(const QString& name, bool select) = 0;
  // The shown image's own file was written over: its changes are in the file now, so the image
  // is read again from it (else a second save would make them twice).
  virtual void shownFileReplaced() = 0;
  // Nothing was written to `path`, for `reason`; whatever was shown stays as it is, unsaved.
  virtual void saveFailed(const QString& path, const QString& reason) = 0;
};

class ImageSaver {
 public:
  static constexpr int kSaveQuality = 85;      // Save and Save As
  static constexpr int kNewImageQuality = 90;  // a crop or a scan

  ImageSaver(SaveHost& host, const Settings& settings) : host_(host), settings_(settings) {}

  // Save (saveAs false: over the shown image's file, after asking) or Save As (a name from the
  // dialog) of the whole shown picture. An unchanged picture is not written over its own file:
  // the file already holds it, and a second encode would only lose quality.
  void SaveCurrentImage(bool saveAs, const ShownPicture& shown, const AskSavePath& ask);
  // Saves a bitmap made in memory under a name from the dialog; true when the file was written.
  bool SaveNewImage(const Dib& dib, bool select, NewImageKind kind, const AskSavePath& ask);

  // The folders the dialogs open in, for the program's run; empty until first used.
  QString saveFolder;
  QString newImageFolder;

  void setEncoder(ImageEncoder encode) { encode_ = std::move(encode); }
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

 private:
  SaveHost& host_;
  const Settings& settings_;
  ImageEncoder encode_ = encodeByExtension;
  std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace corvane8
