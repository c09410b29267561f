#pragma once
// One opening of the options dialog: the state loaded from the settings, what each button does
// (Apply, the cache deletion, the folder choice, the settings that act at once) and what the
// window is told. The dialog is a view over it.

#include "options/options_host.h"
#include "options/options_model.h"

#include <QString>
#include <QStringList>

#include <array>

namespace corvane8 {

// The colour dialog's table of custom colours.
inline constexpr int kCustomColours = 16;
using CustomColours = std::array<ColourRef, kCustomColours>;

// Empty when `dir` can hold the thumbnail cache: it exists or could be made (readable by its
// owner only), and a file can be written in it. Otherwise why not, in words.
QString cacheFolderProblem(const QString& dir);

class OptionsSession {
 public:
  explicit OptionsSession(OptionsHost& host);

  OptionsModel& model() { return model_; }
  const OptionsModel& model() const { return model_; }

  // The tab to show first: the one last shown, the first when none was.
  OptionsTab initialTab() const;
  // Closing the dialog, however it closes, remembers the tab it showed.
  void closed(OptionsTab shown);

  // The settings the sample draws: those an Apply would store now.
  Settings sampleSettings() const { return model_.applied(host_.settings()); }

  // The caption kind and Fast Cache act at once.
  void chooseCaptionKind(CaptionKind kind);
  void setFastCache(bool on);

  // Stores every value, has the window follow and gives what the user must be told (a cache
  // folder that cannot be used, which keeps the one in use; settings that could not be saved).
  // Apply may run any number of times.
  QStringList apply();

  // The thumbnail cache of the window's folder.
  bool canDeleteCache() const { return !host_.currentFolder().isEmpty(); }
  QString deleteCacheQuestion() const;
  bool deleteCache();

  // The folder dialog for "Storage Location:"; true when a folder was chosen.
  bool chooseCacheFolder();

  // The colour dialogs' custom colours, one table for the thumbnail colours and one for the view
  // colour, kept while the dialog lives. A table still all zero gets the colour being edited as
  // its first entry.
  CustomColours& customColours(bool viewColour, ColourRef editing);

 private:
  OptionsHost& host_;
  OptionsModel model_;
  CustomColours thumbCustom_{};
  CustomColours viewCustom_{};
};

}  // namespace corvane8
