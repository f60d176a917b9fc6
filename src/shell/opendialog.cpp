/*
 * Runs Qt's file dialog on the filters, directory and filter index set by the caller, and writes
 * the result back to the same object. The fields are written only after a file is confirmed, so
 * the next call starts from the last filter chosen.
 */
#include "shell/opendialog.h"

#include <QFileDialog>

namespace orl {

QStringList TOpenDialog::NameFilters() const {
    QStringList filters;
    for (const FilterEntry& f : Filter) filters << f.description + QStringLiteral(" (") + f.pattern + QLatin1Char(')');
    return filters;
}

bool TOpenDialog::Execute(QWidget* parent) {
    if (Runner) return Runner(*this);

    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted as it stands.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters();
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1, so 2 selects filters[1]; an index out of range leaves the
    // dialog's own preselection.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
    dialog.setDirectory(InitialDir);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    FileName = files.first();
    const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosen >= 0) FilterIndex = chosen + 1;
    return true;
}

}  // namespace orl
