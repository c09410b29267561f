/*
 * Carries one opening of the options dialog between the host window and the model. The constructor
 * loads the model from the host's settings, the dialog edits the model, and apply turns the model
 * into a new settings record, puts it into the host, saves it and tells the host what to follow.
 * The caption kind and Fast Cache reach the host as soon as they are chosen rather than waiting
 * for Apply. A cache folder that fails its probe during apply is refused, and the model is reset
 * to the folder in use so the dialog shows what is really kept.
 */
#include "options/options_session.h"

#include "platform/private_folder.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <set>

namespace corvane8 {

// The checks run in order: a blank name, then making the folder, whose nonzero result is put into
// words through strerror, then writing one byte to a temporary file in it. The probe file is
// removed when it goes out of scope.
QString cacheFolderProblem(const QString& dir) {
  if (dir.trimmed().isEmpty()) return QStringLiteral("no folder is given");
  const int error = makePrivateFolders(std::filesystem::path(dir.toStdString()));
  if (error != 0)
    return QStringLiteral("the folder cannot be created (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
  QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".corvane8-XXXXXX")));
  if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
    return QStringLiteral("no file can be written in it");
  return {};
}

namespace {

// Empty names are left out and the set drops duplicates, so only which types are listed counts,
// not their order or repeats.
std::set<QString> typeSet(const FileTypeList& types) {
  std::set<QString> set;
  for (const QString& t : types)
    if (!t.isEmpty()) set.insert(t);
  return set;
}

}  // namespace

OptionsSession::OptionsSession(OptionsHost& host) : host_(host) {
  model_.load(host_.settings(), {host_.thumbsRow(), host_.previewShown()});
}

OptionsTab OptionsSession::initialTab() const {
  const int tab = host_.lastOptionTab();
  return tab >= 1 && tab <= kOptionsTabCount ? static_cast<OptionsTab>(tab)
                                             : OptionsTab::PreviewEffects;
}

void OptionsSession::closed(OptionsTab shown) { host_.setLastOptionTab(static_cast<int>(shown)); }

void OptionsSession::chooseCaptionKind(CaptionKind kind) {
  model_.setCaptionKind(kind);
  host_.setCaptionIndex(static_cast<int>(kind));
}

void OptionsSession::setFastCache(bool on) {
  model_.setFastCache(on);
  host_.setFastCache(on);
}

QStringList OptionsSession::apply() {
  QStringList problems;
  Settings& live = host_.settings();
  // A copy is needed because `live` is overwritten before the comparisons below read the old
  // values.
  const Settings old = live;
  Settings next = model_.applied(old);
  // Only a changed folder is probed, so a folder already in use never yields a message, whatever
  // its state now.
  if (next.CacheThumbsDir != old.CacheThumbsDir) {
    const QString why = cacheFolderProblem(next.CacheThumbsDir);
    if (!why.isEmpty()) {
      problems << QStringLiteral(
                      "The thumbnail cache cannot be kept in \"%1\": %2.\n"
                      "The cache stays in \"%3\".")
                      .arg(next.CacheThumbsDir, why, old.CacheThumbsDir);
      next.CacheThumbsDir = old.CacheThumbsDir;
      model_.setCacheDir(old.CacheThumbsDir);
    }
  }
  // The new settings take effect in the host even when saving fails; that failure only adds a
  // message.
  live = next;
  if (!SaveSettings(host_.store(), live))
    problems << QStringLiteral(
        "The settings could not be saved. They apply until the program ends.");

  OptionsFollow follow;
  follow.showImageInfo = model_.showImageInfo();
  follow.thumbsRow = model_.columns();
  // Compared with the host's row count before followOptions has been told the new one.
  follow.thumbsRowChanged = model_.columns() != host_.thumbsRow();
  follow.thumbSizeChanged = next.ThumbW != old.ThumbW || next.ThumbH != old.ThumbH;
  // The same types in another order list the same files.
  follow.fileTypesChanged = typeSet(next.FileTypes) != typeSet(old.FileTypes);
  host_.followOptions(follow);
  return problems;
}

QString OptionsSession::deleteCacheQuestion() const {
  return QStringLiteral("This will delete the cache for ") + host_.currentFolder() +
         QStringLiteral("\nContinue deleting this cache?");
}

bool OptionsSession::deleteCache() {
  const QString folder = host_.currentFolder();
  if (folder.isEmpty()) return false;
  return host_.deleteFolderCache(folder);
}

bool OptionsSession::chooseCacheFolder() {
  const std::optional<QString> chosen = host_.chooseFolder(model_.cacheDir());
  if (!chosen || chosen->isEmpty()) return false;
  model_.setCacheDir(*chosen);
  return true;
}

CustomColours& OptionsSession::customColours(bool viewColour, ColourRef editing) {
  CustomColours& table = viewColour ? viewCustom_ : thumbCustom_;
  // A table that is still all zero has never been filled, so the colour being edited is put first
  // to give the dialog a starting entry.
  if (std::all_of(table.begin(), table.end(), [](ColourRef c) { return c == 0; }))
    table[0] = editing;
  return table;
}

}  // namespace corvane8
