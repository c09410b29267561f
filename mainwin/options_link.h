#pragma once
// The options dialog's link to the window: it opens the dialog for the window or the full-screen
// viewer and answers the dialog's OptionsHost questions from the panes, so that the window itself
// is not the dialog's host. An Apply reaches the running window here: the preview's image
// information, the thumbnail columns, the grid laid out and drawn again or its thumbnails made
// again, the folder listed again for a new set of file types.

#include "options/frm_options.h"
#include "options/options_host.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace corvane8 {

struct ThreadGlobals;
class BrowsePane;
class PreviewPane;
class ThumbPane;

class OptionsLink : private OptionsHost {
 public:
  struct Parts {
    BrowsePane& browse;
    PreviewPane& preview;
    ThumbPane& thumbs;
    ThreadGlobals& globals;
    SettingsStore& store;
  };
  // What the link needs of the window's own layout.
  struct Window {
    std::function<std::int32_t()> thumbsRow;
    std::function<void(std::int32_t)> setThumbsRow;
    std::function<bool()> previewShown;
    std::function<bool()> thumbsShown;
    std::function<void()> arrangeThumbs;  // the thumbnail pane laid out again
    std::function<std::optional<QString>(const QString& start)> chooseFolder;
  };
  OptionsLink(Parts parts, Window window);
  ~OptionsLink() override;

  // Opens the dialog on the tab last shown, owned by `owner` (the window or the viewer); a dialog
  // already open comes to the front instead.
  void open(QWidget* owner);
  Frm_Options* dialog() const { return dialog_.data(); }
  // The message boxes and the colour dialog the next dialog opened uses (tests answer them).
  void setPrompts(Frm_Options::Prompts prompts) { prompts_ = std::move(prompts); }
  int LastOptionTab = 0;

 private:
  Settings& settings() override;
  SettingsStore& store() override { return parts_.store; }
  std::int32_t thumbsRow() const override { return window_.thumbsRow(); }
  bool previewShown() const override { return window_.previewShown(); }
  QString currentFolder() const override;
  void setCaptionIndex(int index) override;
  void setFastCache(bool on) override;
  bool deleteFolderCache(const QString& folder) override;
  void followOptions(const OptionsFollow& follow) override;
  std::optional<QString> chooseFolder(const QString& start) override {
    return window_.chooseFolder(start);
  }
  int lastOptionTab() const override { return LastOptionTab; }
  void setLastOptionTab(int tab) override { LastOptionTab = tab; }

  Parts parts_;
  Window window_;
  Frm_Options::Prompts prompts_ = Frm_Options::systemPrompts();
  QPointer<Frm_Options> dialog_;
};

}  // namespace corvane8
