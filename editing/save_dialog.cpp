#include "editing/save_dialog.h"

#include <QFileDialog>
#include <QPointer>

namespace corvane8 {

AskSavePath fileDialogAsker(QWidget* owner) {
  QPointer<QWidget> guard(owner);
  return [guard](const SaveDialogSpec& spec) -> std::optional<QString> {
    QFileDialog dialog(guard.data(), spec.title, spec.folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(spec.filters);
    if (spec.selectedFilter >= 0 && spec.selectedFilter < spec.filters.size())
      dialog.selectNameFilter(spec.filters[spec.selectedFilter]);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    if (!spec.fileName.isEmpty()) dialog.selectFile(spec.fileName);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
  };
}

}  // namespace corvane8
