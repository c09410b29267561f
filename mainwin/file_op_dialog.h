#pragma once
// The window side of a file operation: the questions it asks (delete for good? replace what has
// the same name?), its progress dialog with Cancel, and its error message. The copying itself runs
// on a thread of its own, so the window keeps painting; the operation stays modal to its owner.

#include "platform/file_operation.h"

#include <QString>

#include <memory>

class QWidget;

namespace corvane8 {

// What the operation asks the user and tells them. Message boxes unless replaced (tests do).
class FileOpPrompts {
 public:
  virtual ~FileOpPrompts() = default;
  // Before a delete: true to go on.
  virtual bool confirmDelete(QWidget* owner, const QString& text);
  // Something has the name a copy or move would take.
  virtual ConflictChoice askConflict(QWidget* owner, const QString& text, bool& applyToAll);
  virtual void showError(QWidget* owner, const QString& text);
};

// The texts of the questions and of the progress line.
QString deleteQuestion(const FileOpRequest& request);
QString conflictQuestion(const std::filesystem::path& source, const std::filesystem::path& target);
QString progressLine(FileOpKind kind, const FileOpProgress& progress);

// Runs the operation: confirms a delete, works on another thread, shows the progress dialog when
// the work lasts more than kShowProgressAfter and reports a failure. True only when every item was
// done and the user cancelled nothing. `result`, when given, receives the outcome.
bool runFileOperation(QWidget* owner, FileOpRequest request, FileOpPrompts& prompts,
                      FileOpResult* result = nullptr);
// Whether a runFileOperation is under way (its questions, its work, its messages): the window's
// events run meanwhile, while the rows of the files it works on are not yet brought up to date.
bool fileOperationRunning();

}  // namespace corvane8
