#pragma once

#include <cstdint>

#include <QString>

namespace varneth {

// A count and its noun: the singular for exactly one, otherwise the text as
// written for any other count ("1 folder", "3 folders", "0 folders").
inline QString countedText(int64_t count, const QString& one, const QString& other) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : other);
}

}  // namespace varneth
