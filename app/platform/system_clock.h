/*
 * Gives the model the real current date from tessik::Date::now().
 */
#pragma once

#include "model/clock.h"

namespace varneth {

class SystemClock final : public Clock {
public:
    tessik::Date now() const override { return tessik::Date::now(); }
};

}  // namespace varneth
