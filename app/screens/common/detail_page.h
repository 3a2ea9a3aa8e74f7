#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <QString>

namespace varneth {

// The page shown for an active realm; its raw values are the page picker's
// segment titles.
class DetailPage {
public:
    enum Value { patrol, browse };
    static constexpr size_t count = 2;

    constexpr DetailPage(Value value = patrol) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<DetailPage, count>& allCases();
    // "Patrol" or "Browse".
    QString rawValue() const;
    // Exact raw values only.
    static std::optional<DetailPage> fromRawValue(const QString& raw);

private:
    Value value_;
};

}  // namespace varneth
