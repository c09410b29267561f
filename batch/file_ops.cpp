/*
 * Keeps the batch dialog's state for renaming, converting and thumbnail export, which a view shows
 * through the changed, rowChanged and rowsReset signals. An open call fills rows_ from the host
 * and SetupMode prepares headers, tabs and fields. The rename fields and the spinner feed
 * ComputeNewNames, which rewrites each row's first column. OK starts the mode's run: renames and
 * exports finish within the call, while conversion hands jobs to a ConvertRun whose callbacks are
 * queued back to this object's thread. There applyConvertResults counts rows in order until
 * endConvert. Closing during a run only aborts it.
 */
#include "batch/file_ops.h"

#include "base/rounding.h"
#include "browser/listing_text.h"
#include "thumbs/native_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvane8 {

namespace {

// Example with setLandscape: a dimension of 200 in landscape gives "150 X 200".
constexpr double kLandscapeRatio = 0.75;
constexpr double kPortraitRatio = 1.3333;

// Native names are read as UTF-8 for display and location text.
QString folderText(const std::string& native) { return QString::fromUtf8(native); }

// Makes a folder and its parents; the file system's description of the failure, empty on success.
QString makeFolder(const QString& folder) {
  std::error_code ec;
  // QString::toStdString gives UTF-8; a folder that already exists is no error, so it yields an
  // empty string.
  std::filesystem::create_directories(folder.toStdString(), ec);
  if (ec) return QString::fromStdString(ec.message());
  return {};
}

// One key for every spelling of a file's path ("a//b", "a/./b").
QString sameFileKey(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

QString notConvertedLine(const std::string& source, const QString& destination,
                         const std::string& writtenFrom) {
  return QStringLiteral("%1 was not converted: %2 is written from %3")
      .arg(QFile::decodeName(QByteArray::fromStdString(source)), destination,
           QFile::decodeName(QByteArray::fromStdString(writtenFrom)));
}

bool folderExists(const QString& folder) {
  // An empty folder text is checked as the root folder, so it counts as existing.
  return QFileInfo(folder.isEmpty() ? QStringLiteral("/") : folder).isDir();
}

}  // namespace

// Each key is also the first tab key SetupMode gives that mode, which is how
// selectTab(modeKey(mode)) opens the mode's own page.
QString modeKey(FileOpsMode mode) {
  switch (mode) {
    case FileOpsMode::FileRename:
      return QStringLiteral("FileRename");
    case FileOpsMode::FileConvert:
      return QStringLiteral("FileConvert");
    case FileOpsMode::ThumbExport:
      return QStringLiteral("ThumbExport");
  }
  return {};
}

FileOps::FileOps(FileOpsHost& host, FileOpsPrompts& prompts, QObject* parent)
    : QObject(parent), host_(host), prompts_(&prompts) {
  // Shows the host's thumbnail size as it is, while setDimension below clamps it to the bar's
  // range.
  currentDimensionText_ =
      QStringLiteral("%1 x %2 pixel").arg(host_.thumbWidth()).arg(host_.thumbHeight());
  setDimension(std::clamp(host_.thumbWidth(), kDimensionMin, kDimensionMax));
}

FileOps::~FileOps() {
  // The run's callback captures this, so its threads are stopped and joined before the object
  // goes.
  if (run_) {
    run_->abort();
    run_->wait();
  }
}

// ---- opening ----

void FileOps::addRows(bool selectedOnly, bool firstColumnIsName) {
  rows_.clear();
  for (const FileOpsHost::MainRow& m : host_.mainRows()) {
    if (selectedOnly && !m.selected) continue;
    FileOpsRow r;
    r.name = m.name;
    r.folder = m.folder;
    r.nameText = displayTextOf(m.name);
    // A converted file goes beside its source at first, wherever that lies.
    r.column1 = firstColumnIsName ? r.nameText : folderText(m.folder);
    r.sizeText = m.sizeText;
    r.dateText = m.dateText;
    r.tag = m.tag;
    rows_.push_back(std::move(r));
  }
  // Only the first row starts current and highlighted, and that is the row BaseTemplateOnItem
  // reads when SetupMode runs.
  currentRow_ = rows_.empty() ? -1 : 0;
  if (!rows_.empty()) rows_.front().highlighted = true;
  singleSelection_ = false;
  emit rowsReset();
}

bool FileOps::openRename() {
  // Refuses only when the host has no rows at all; with rows but none selected the dialog opens
  // empty.
  if (host_.mainRows().empty()) return false;
  mePath_ = host_.currentFolder();
  addRows(true, true);
  SetupMode(FileOpsMode::FileRename);
  visible_ = true;
  emit showRequested(true);
  return true;
}

bool FileOps::openConvert() {
  if (host_.mainRows().empty()) return false;
  mePath_ = host_.currentFolder();
  addRows(true, false);
  // "-" shows in each row's new-size column until its conversion reports.
  for (FileOpsRow& r : rows_) r.newSize = QStringLiteral("-");
  SetupMode(FileOpsMode::FileConvert);
  visible_ = true;
  emit showRequested(false);
  // The host's file tools stay off until close() turns them back on.
  host_.enableFileTools(false);
  return true;
}

bool FileOps::openThumbExport() {
  if (host_.mainRows().empty()) return false;
  mePath_ = host_.currentFolder();
  // Export lists every host row, selected or not.
  addRows(false, true);
  SetupMode(FileOpsMode::ThumbExport);
  visible_ = true;
  emit showRequested(true);
  return true;
}

void FileOps::recordInitialTexts() {
  // The snapshot puts first columns back when the location is applied with pressed off; deleteRow
  // keeps it aligned with rows_.
  initialTexts_.clear();
  for (const FileOpsRow& r : rows_) initialTexts_.push_back(r.column1);
}

void FileOps::SetupMode(FileOpsMode mode) {
  mode_ = mode;
  newSizeWidth_ = 0;
  listTip_.clear();
  // -1 means no format chosen; in convert mode OK stays off until chooseFormat.
  formatChoice_ = -1;
  minimizeVisible_ = false;
  progressVisible_ = false;
  tabs_.clear();
  switch (mode) {
    case FileOpsMode::FileRename:
      headers_[0] = QStringLiteral("New Filename");
      headers_[1] = QStringLiteral("Current Filename");
      listTip_ = QStringLiteral(
          "Double click on an item to base the renaming format. You can rename individual file "
          "manually by pressing F2 on the selected item.");
      okEnabled_ = true;
      caption_ = QStringLiteral("Rename Files");
      BaseTemplateOnItem();
      tabs_ = {{QStringLiteral("FileRename"), QStringLiteral("New Name")}};
      break;
    case FileOpsMode::FileConvert:
      headers_[0] = QStringLiteral("Location");
      headers_[1] = QStringLiteral("Filename");
      newSizeWidth_ = kNewSizeWidth;
      caption_ = QStringLiteral("Convert %1 Files").arg(rows_.size());
      okEnabled_ = false;
      // Taken before any location is applied, so it holds each row's folder.
      recordInitialTexts();
      if (minimized_) emit restoreRequested();
      minimized_ = false;
      tabs_ = {{QStringLiteral("FileConvert"), QStringLiteral("New Format")},
               {QStringLiteral("Location"), QStringLiteral("Location")}};
      break;
    case FileOpsMode::ThumbExport:
      caption_ = QStringLiteral("Export Thumbnails");
      headers_[0] = QStringLiteral("New Thumbnails name");
      headers_[1] = QStringLiteral("Current Filename");
      // Taken before BaseTemplateOnItem, so it holds display names rather than generated ones.
      recordInitialTexts();
      BaseTemplateOnItem();
      // Both go through setField, replacing what BaseTemplateOnItem took from the row and
      // computing the new names again.
      setField(Field::Prefix, QStringLiteral("TN-*"));
      setField(Field::Format, QString());
      okEnabled_ = true;
      tabs_ = {{QStringLiteral("ThumbExport"), QStringLiteral("Dimension")},
               {QStringLiteral("Location"), QStringLiteral("Location")}};
      break;
  }
  selectTab(modeKey(mode));
}

QString FileOps::header(int column) const {
  // Columns are 1-based here; column 0 and any other give an empty header.
  return column == 1 || column == 2 ? headers_[column - 1] : QString();
}

void FileOps::selectTab(const QString& key) {
  currentTab_ = key;
  // Filled from the dialog's folder only while empty, so a chosen location survives switching
  // tabs.
  if (key == u"Location" && locationText_.isEmpty()) locationText_ = folderText(mePath_);
  emit changed();
}

// ---- rows ----

void FileOps::setCurrentRow(int row) {
  // Any row out of range, -1 included, leaves no current row.
  currentRow_ = row >= 0 && row < int(rows_.size()) ? row : -1;
}

void FileOps::setHighlighted(const std::vector<int>& rows) {
  for (FileOpsRow& r : rows_) r.highlighted = false;
  // Every row is cleared first, so the list replaces the highlight; out-of-range indices are
  // ignored.
  for (int i : rows)
    if (i >= 0 && i < int(rows_.size())) rows_[std::size_t(i)].highlighted = true;
}

void FileOps::setChecked(int row, bool checked) {
  if (row >= 0 && row < int(rows_.size())) rows_[std::size_t(row)].checked = checked;
}

void FileOps::doubleClickRow(int row) {
  // In convert mode the first column holds folders, so no name template is taken from it.
  if (mode_ == FileOpsMode::FileConvert) return;
  setCurrentRow(row);
  BaseTemplateOnItem();
}

void FileOps::editRow(int row, const QString& text) {
  if (row < 0 || row >= int(rows_.size())) return;
  rows_[std::size_t(row)].column1 = text;
  emit rowChanged(row);
}

void FileOps::deleteRow(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  rows_.erase(rows_.begin() + row);
  // Removed from initialTexts_ too so both lists keep matching by index; currentRow_ moves back
  // when it points past the end, to -1 once no rows are left.
  if (row < int(initialTexts_.size())) initialTexts_.erase(initialTexts_.begin() + row);
  if (currentRow_ >= int(rows_.size())) currentRow_ = int(rows_.size()) - 1;
  emit rowsReset();
}

void FileOps::undo() {
  // Every row shows its display name again, whichever mode filled the column.
  for (FileOpsRow& r : rows_) r.column1 = r.nameText;
  emit rowsReset();
}

// ---- rename fields ----

void FileOps::setField(Field field, const QString& text) {
  QString value = text;
  QString* target = nullptr;
  switch (field) {
    case Field::Prefix:
      target = &fields_.prefix;
      break;
    case Field::Format:
      // Format, suffix and ext are cut to their limits; the prefix has none.
      value = value.left(kFormatLimit);
      target = &fields_.format;
      break;
    case Field::Suffix:
      value = value.left(kSuffixLimit);
      target = &fields_.suffix;
      break;
    case Field::Ext:
      // Dots go before the cut, so ".jpg" becomes "jpg".
      value.remove(u'.');
      value = value.left(kExtLimit);
      target = &fields_.ext;
      break;
  }
  // An unchanged value returns without recomputing names or emitting.
  if (*target == value) return;
  *target = value;
  fieldsChanged(field == Field::Format);
}

void FileOps::fieldsChanged(bool formatChanged) {
  if (formatChanged && !fields_.format.isEmpty())
    startText_ = paddedNumber(spinnerValueOf(startText_), int(fields_.format.size()));
  matchText_ = fields_.prefix.isEmpty() ? QString() : FindSimilarName(fields_.prefix);
  // guard_ is set while ApplyTemplateText applies a typed template, so the typed text is not
  // replaced by one rebuilt from the fields.
  if (!guard_) templateText_ = templateTextOf(fields_);
  ComputeNewNames();
  emit changed();
}

// Moves the start text into the spinner, which recomputes the names when the value differs.
void FileOps::takeOverStart() { setSpinnerValue(spinnerValueOf(startText_)); }

void FileOps::startTextEdited(const QString& text) {
  startText_ = text;
  const std::int64_t value = spinnerValueOf(text);
  // A typed number above the limit is replaced even when the spinner already stands at it.
  if (value == kStartLimit && spinner_ == kStartLimit) spinner_ = kStartLimit - 1;
  setSpinnerValue(value);
}

void FileOps::setSpinnerValue(std::int64_t value) {
  value = std::clamp<std::int64_t>(value, 0, kStartLimit);
  if (value == spinner_) return;
  spinner_ = value;
  startText_ = fields_.format.isEmpty() ? QString::number(value)
                                        : paddedNumber(value, int(fields_.format.size()));
  ComputeNewNames();
  // A start text longer than the format widens it to that many zeros: a 3-character start with
  // format "00" makes it "000", and fieldsChanged(true) recomputes with that.
  if (fields_.format.size() < startText_.size()) {
    fields_.format = QString(startText_.size(), u'0');
    fieldsChanged(true);
  }
  emit changed();
}

void FileOps::ApplyTemplateText(const QString& text) {
  templateText_ = text;
  // An empty template is stored but leaves the fields as they are.
  if (text.isEmpty()) return;
  guard_ = true;
  const RenameTemplate t = parseTemplateText(text);
  // Set before the fields, so the Format setField pads this start rather than the old one.
  startText_ = t.startFrom;
  setField(Field::Prefix, t.fields.prefix);
  setField(Field::Format, t.fields.format);
  setField(Field::Suffix, t.fields.suffix);
  setField(Field::Ext, t.fields.ext);
  takeOverStart();
  guard_ = false;
  emit changed();
}

void FileOps::BaseTemplateOnItem() {
  if (currentRow_ < 0 || currentRow_ >= int(rows_.size())) return;
  const RenameTemplate t = templateOfName(rows_[std::size_t(currentRow_)].nameText);
  startText_ = t.startFrom;
  setField(Field::Prefix, t.fields.prefix);
  setField(Field::Format, t.fields.format);
  setField(Field::Suffix, t.fields.suffix);
  setField(Field::Ext, t.fields.ext);
  // Set after the setField calls, because each of them rebuilds templateText_ from the fields
  // while guard_ is off.
  templateText_ = t.text;
  takeOverStart();
  emit changed();
}

void FileOps::ComputeNewNames() {
  // Without a prefix no names are made: rows keep their texts and OK is left as it was.
  if (fields_.prefix.isEmpty()) return;
  for (std::size_t k = 0; k < rows_.size(); ++k)
    rows_[k].column1 = newNameFor(fields_, rows_[k].nameText, spinner_, std::int64_t(k));
  okEnabled_ = true;
  emit rowsReset();
}

QString FileOps::FindSimilarName(const QString& prefix) const {
  std::vector<QString> names;
  // Compares against every host row, not only those in the dialog.
  for (const FileOpsHost::MainRow& m : host_.mainRows()) names.push_back(displayTextOf(m.name));
  return findSimilarName(names, prefix);
}

void FileOps::resetFields() {
  fields_ = RenameFields{};
  fields_.format = QStringLiteral("0");
  matchText_.clear();
}

// ---- format, location and dimension pages ----

void FileOps::chooseFormat(int index) {
  // An index out of range is ignored and keeps any earlier choice.
  if (index < 0 || index >= int(kFormatChoices.size())) return;
  formatChoice_ = index;
  okEnabled_ = true;
  emit changed();
}

void FileOps::setQuality(int value) {
  // ConvertRun holds a reference to quality_, so a change during a run reaches files whose
  // encoding has not begun.
  quality_ = std::clamp(value, kQualityMin, kQualityMax);
  emit changed();
}

void FileOps::browseLocation() {
  const QString chosen = prompts_->chooseFolder(locationText_);
  // A cancelled chooser returns empty and changes nothing.
  if (chosen.isEmpty()) return;
  locationText_ = chosen;
  if (!locationHistory_.contains(chosen)) locationHistory_.append(chosen);
  emit changed();
}

void FileOps::ApplyLocationToSelected(bool pressed) {
  applyPressed_ = pressed;
  if (locationText_.isEmpty()) {
    emit changed();
    return;
  }
  // Turning apply off puts back the first columns recorded by recordInitialTexts.
  if (!pressed) {
    for (std::size_t i = 0; i < rows_.size() && i < initialTexts_.size(); ++i)
      rows_[i].column1 = initialTexts_[i];
    emit rowsReset();
    emit changed();
    return;
  }
  if (!folderExists(locationText_)) {
    // Refusing to create the folder, or failing to, turns apply back off, restores the rows and
    // resets the location to the dialog's folder.
    bool release = !prompts_->askCreateFolder(locationText_);
    if (!release) {
      const QString failure = makeFolder(locationText_);
      if (!failure.isEmpty()) {
        prompts_->invalidLocation(failure, locationText_);
        release = true;
      }
    }
    if (release) {
      ApplyLocationToSelected(false);
      locationText_ = folderText(mePath_);
      emit changed();
      return;
    }
  }
  // Only highlighted rows take the location.
  for (FileOpsRow& r : rows_)
    if (r.highlighted) r.column1 = locationText_;
  emit rowsReset();
  emit changed();
}

void FileOps::setDimension(int value) {
  value = std::clamp(value, kDimensionMin, kDimensionMax);
  // A repeated value does nothing once a first value has been taken.
  if (value == dimension_ && dimensionSet_) return;
  const bool first = !dimensionSet_;
  dimensionSet_ = true;
  // The label is filled by a change of the bar: a first value at the bar's start leaves it empty.
  if (first && value == kDimensionMin) return;
  dimension_ = value;
  setLandscape(landscape_);
}

void FileOps::setLandscape(bool on) {
  landscape_ = on;
  const double r = on ? kLandscapeRatio : kPortraitRatio;
  // The side computed from the ratio comes first, the dimension second.
  dimensionText_ = QStringLiteral("%1 X %2").arg(roundToEven(dimension_ * r)).arg(dimension_);
  emit changed();
}

// ---- OK and Close ----

void FileOps::ok() {
  // Ignored while OK is off or a conversion still runs.
  if (!okEnabled_ || running()) return;
  switch (mode_) {
    case FileOpsMode::FileRename:
      RunRename();
      break;
    case FileOpsMode::FileConvert:
      okEnabled_ = false;
      tabsEnabled_ = false;
      minimizeVisible_ = true;
      RunConvert();
      break;
    case FileOpsMode::ThumbExport:
      okEnabled_ = false;
      tabsEnabled_ = false;
      // OK stays off after a finished export; only a refused or failed location turns it back on.
      RunThumbExport();
      break;
  }
}

void FileOps::hide() {
  visible_ = false;
  // Rows and snapshot are dropped, so the next open starts again from the host.
  rows_.clear();
  initialTexts_.clear();
  currentRow_ = -1;
  emit rowsReset();
  emit hideRequested();
}

void FileOps::close() {
  if (running()) {
    // During a run only an abort is asked for; the dialog stays until applyConvertResults finds
    // the run aborted and idle and calls endConvert.
    abort_ = true;
    busy_ = false;
    run_->abort();
    return;
  }
  hide();
  templateText_.clear();
  startText_ = QStringLiteral("0");
  spinner_ = 0;
  applyPressed_ = false;
  host_.enableFileTools(true);
  resetFields();
  emit changed();
}

void FileOps::RunRename() {
  okEnabled_ = false;
  tabsEnabled_ = false;
  progressValue_ = 0;
  // The maximum counts every row, checked or not, while only checked rows that succeed move the
  // value.
  progressMaximum_ = int(rows_.size());
  progressVisible_ = true;
  emit changed();
  // Old name -> new name by the folder the files lie in, for the cache of each folder.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> renamed;
  int done = 0;
  for (FileOpsRow& r : rows_) {
    if (!r.checked) continue;
    // The edited text as UTF-8, compared with the stored native name.
    const std::string to = r.column1.toStdString();
    // A row that keeps its name has nothing to do; the file system would call the name taken.
    const RenameResult result =
        to == r.name ? RenameResult{RenameOutcome::Done, 0} : renameInFolder(r.folder, r.name, to);
    if (!result.ok()) {
      prompts_->renameFailed(renameFailureText(result));
      // A failure is reported and the remaining rows still go on.
      continue;
    }
    ++done;
    progressValue_ = done;
    if (to == r.name) continue;
    // Rows that kept their names are neither renamed in the host nor passed to the cache.
    host_.renameMainRow(r.tag, to);
    renamed[r.folder].emplace_back(r.name, to);
  }
  // One cache update per folder, after every rename is made.
  for (const auto& [folder, pairs] : renamed) followRenamesInCache(host_.cacheDir(), folder, pairs);
  host_.redrawThumbs();
  progressVisible_ = false;
  hide();
  // The first template always enters the history, even an empty one; later ones only when
  // non-empty and new, and the list is then sorted.
  if (templateHistory_.isEmpty()) {
    templateHistory_.append(templateText_);
  } else if (!templateText_.isEmpty() && !templateHistory_.contains(templateText_)) {
    templateHistory_.append(templateText_);
    templateHistory_.sort();
  }
  resetFields();
  closeEnabled_ = true;
  tabsEnabled_ = true;
  emit changed();
}

void FileOps::RunConvert() {
  if (rows_.empty()) {
    tabsEnabled_ = true;
    minimizeVisible_ = false;
    emit changed();
    return;
  }
  singleSelection_ = true;
  busy_ = true;
  progressValue_ = 0;
  progressMaximum_ = int(rows_.size());
  progressVisible_ = true;
  emit changed();
  // max turns an unset choice of -1 into the first entry.
  const FormatChoice& choice = kFormatChoices[std::size_t(std::max(formatChoice_, 0))];
  // The folders are settled first, in list order, so the workers only convert.
  std::vector<ConvertJob> jobs;
  jobOfRow_.assign(rows_.size(), -1);
  // Destination -> the job that writes it: a later row with the same destination (files of one
  // name from different folders sent to one folder) is left out rather than written over it.
  std::map<QString, std::size_t> writer;
  QStringList leftOut;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    FileOpsRow& r = rows_[i];
    if (!r.checked || r.column1.isEmpty()) continue;
    // A trailing "/" is dropped so the joined destination has one separator.
    if (r.column1.endsWith(u'/')) {
      r.column1.chop(1);
      emit rowChanged(int(i));
    }
    if (!folderExists(r.column1)) {
      // A row whose missing folder the user will not have made is skipped and keeps jobOfRow_ at
      // -1.
      if (!prompts_->askCreateFolder(r.column1)) continue;
      makeFolder(r.column1);  // a folder that cannot be made fails the write below
    }
    ConvertJob job;
    job.row = int(i);
    job.source = joinNative(r.folder, r.name);
    job.destination =
        r.column1 + u'/' + baseNameOf(r.nameText) + u'.' + QString::fromLatin1(choice.extension);
    // Example: "/out/x.jpg" and "/out/./x.jpg" share one key; the second row goes to leftOut,
    // naming the source the first job writes from.
    const auto [taken, isNew] = writer.emplace(sameFileKey(job.destination), jobs.size());
    if (!isNew) {
      leftOut << notConvertedLine(job.source, job.destination, jobs[taken->second].source);
      continue;
    }
    // Rows without a job keep -1, which applyConvertResults counts without waiting.
    jobOfRow_[i] = int(jobs.size());
    jobs.push_back(std::move(job));
  }
  if (!leftOut.isEmpty()) prompts_->notConverted(leftOut);
  nextRow_ = 0;
  counted_ = 0;
  run_ = std::make_unique<ConvertRun>(std::move(jobs), choice.depth, quality_, host_.settings(),
                                      ConvertRun::defaultThreads(), [this](std::size_t) {
                                        QMetaObject::invokeMethod(
                                            this, [this] { applyConvertResults(); },
                                            Qt::QueuedConnection);
                                      });
  // Counts the leading rows that have no job at once; with no jobs at all every row is counted and
  // the run ends right here.
  applyConvertResults();
}

void FileOps::applyConvertResults() {
  // A queued call that arrives after endConvert finds no run and does nothing.
  if (!run_) return;
  while (nextRow_ < rows_.size()) {
    const int job = jobOfRow_[nextRow_];
    const bool done =
        job >= 0 && run_->result(std::size_t(job)).done.load(std::memory_order_acquire);
    // After an abort only files already converted still count; without one, rows that are not
    // converted count as the run reaches them.
    if (job >= 0 ? !done : abort_) break;
    const int row = int(nextRow_);
    if (done) {
      currentRow_ = row;
      const ConvertResult& r = run_->result(std::size_t(job));
      // A row neither written nor given a reason keeps its "-".
      if (r.written) {
        rows_[nextRow_].newSize = sizeText(r.size, NumberSymbols{});
      } else if (!r.failure.isEmpty()) {
        // A file that could not be written (a full disk, a folder that may not be written) says
        // why in its row rather than looking like one that was never converted.
        rows_[nextRow_].newSize = r.failure;
      }
    }
    ++counted_;
    progressValue_ = counted_;
    if (minimized_) caption_ = QStringLiteral("%1 of %2").arg(counted_).arg(rows_.size());
    ++nextRow_;
    emit rowChanged(row);
  }
  emit convertProgress();
  emit changed();
  // An aborted run ends only once running_ is 0; rows past the last finished job stay uncounted.
  if (nextRow_ >= rows_.size() || (run_->aborted() && run_->idle())) endConvert();
}

void FileOps::endConvert() {
  // Joins the threads, which have stopped or are stopping, before the run is freed.
  run_->wait();
  run_.reset();
  progressVisible_ = false;
  abort_ = false;
  busy_ = false;
  if (minimized_) emit restoreRequested();
  minimized_ = false;
  // OK stays off until a format is chosen again.
  okEnabled_ = false;
  minimizeVisible_ = false;
  tabsEnabled_ = true;
  closeEnabled_ = true;
  emit rowsReset();
  emit changed();
}

void FileOps::finishRunNow() {
  if (!run_) return;
  // Without an abort, wait returns only after every job was worked on, so the results applied next
  // are complete.
  run_->wait();
  applyConvertResults();
  // applyConvertResults may already have ended the run.
  if (run_) endConvert();
}

void FileOps::RunThumbExport() {
  const QString location = locationText_;
  const auto stop = [this] {
    okEnabled_ = true;
    tabsEnabled_ = true;
    emit changed();
  };
  if (!folderExists(location)) {
    // A refused folder re-enables OK and tabs and exports nothing.
    if (!prompts_->askCreateFolder(location)) return stop();
    const QString failure = makeFolder(location);
    if (!failure.isEmpty()) {
      prompts_->invalidLocation(failure, location);
      locationText_ = folderText(mePath_);
      return stop();
    }
  }
  // Each file's thumbnail is read from its own folder's cache, in row order, so that of two rows
  // with one thumbnail name the later is the one left.
  std::vector<std::pair<std::string, QString>> targets;
  std::string targetsFolder;
  // Sends the targets gathered for one folder in one cache call, then empties the list.
  const auto exportTargets = [&] {
    if (!targets.empty()) exportThumbsToFiles(host_.cacheDir(), targetsFolder, targets);
    targets.clear();
  };
  for (const FileOpsRow& r : rows_) {
    if (!r.highlighted) continue;
    // A change of folder flushes the previous folder's targets; rows of one folder that lie apart
    // in the list make separate calls.
    if (r.folder != targetsFolder) exportTargets();
    targetsFolder = r.folder;
    targets.emplace_back(r.name, location + u'/' + r.column1);
  }
  // Flushes the last folder's targets.
  exportTargets();
  for (FileOpsRow& r : rows_) {
    if (!r.highlighted) continue;
    const QFileInfo written(location + u'/' + r.column1);
    // Sizes are read back from disk, so a row whose target already existed shows that file's size
    // even without a cached thumbnail.
    if (written.exists()) r.sizeText = formatFixed(written.size(), 0, true, NumberSymbols{});
  }
  tabsEnabled_ = true;
  emit rowsReset();
  emit changed();
}

}  // namespace corvane8
