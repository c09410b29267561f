/*
 * Builds the save operation's dialog step: a function that shows a fresh non-native save dialog
 * for each request and returns the chosen path, or nothing when the user cancels or no name comes
 * back.
 */
#include "editing/save_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace corvane8 {

AskSavePath fileDialogAsker(QWidget* owner) {
  // The owner may be destroyed before the step runs; the QPointer then yields null, so the dialog
  // opens without an owner instead of a dangling one.
  QPointer<QWidget> guard(owner);
  return [guard](const SaveDialogRequest& request) -> std::optional<QString> {
    QFileDialog dialog(guard.data(), request.title, request.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    // An out-of-range index, such as -1, leaves the dialog's own filter choice.
    if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size())
      dialog.selectNameFilter(request.filters[request.selectedFilter]);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
  };
}

}  // namespace corvane8
