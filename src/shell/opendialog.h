// The main window's file-open dialog: a filter list, the 1-based index of
// the chosen filter, the initial directory, and the chosen file name. It
// accepts a typed name of a file that does not exist.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orl {

class TOpenDialog {
public:
    // Pairs of description and pattern, e.g. {"Text data set", "*.txt"}.
    struct FilterEntry {
        QString description;
        QString pattern;
    };
    QList<FilterEntry> Filter;
    int FilterIndex = 1;
    QString InitialDir;
    QString FileName;

    // Runs the dialog: on a confirmed file, FileName takes its full path and
    // FilterIndex the filter chosen, and true is returned; a cancelled dialog
    // changes nothing and returns false.
    bool Execute(QWidget* parent);

    // The name filters as the dialog lists them ("Text data set (*.txt)").
    QStringList NameFilters() const;

    // Stands in for the interactive dialog when set (tests): it receives the
    // dialog and answers as Execute does.
    std::function<bool(TOpenDialog&)> Runner;
};

}  // namespace orl
