#pragma once

#include <QString>

#include "review/patrol_progress.h"

namespace varneth {

// The one-line text of a running patrol: the paths seen so far with the
// locale's digit grouping, then " paths checked so far", followed by " · "
// and the folder just listed when there is one.
QString statusLine(const tessik::PatrolProgress& progress);

}  // namespace varneth
