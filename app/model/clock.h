#pragma once

#include "foundation/date.h"

namespace varneth {

// The current date as the model sees it (automation, findings' ages, the
// moment a damaged file is set aside). Tests set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual tessik::Date now() const = 0;
};

}  // namespace varneth
