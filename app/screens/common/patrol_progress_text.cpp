/*
 * Builds the running patrol's status line. It formats the scanned-path count with the default
 * QLocale and appends the current folder after a middle dot only when a path is set.
 */
#include "screens/common/patrol_progress_text.h"

#include <QLocale>

namespace varneth {

QString statusLine(const tessik::PatrolProgress& progress) {
    QString text = QLocale().toString(static_cast<qlonglong>(progress.pathsScanned));
    if (progress.currentFolderPath.empty()) return text + QStringLiteral(" paths checked so far");
    return text + QStringLiteral(" paths checked so far \u00B7 ") + QString::fromStdString(progress.currentFolderPath);
}

}  // namespace varneth
