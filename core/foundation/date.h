#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// A point in time as seconds since 2001-01-01T00:00:00Z (the reference date),
// so reference-date seconds in stored files round-trip exactly.
class Date {
public:
    static constexpr double unixOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    static Date now();
    static constexpr Date fromUnix(double unixSeconds) { return Date(unixSeconds - unixOffset); }
    static Date fromUnixTimespec(long long sec, long nsec) { return fromUnix(double(sec) + double(nsec) * 1e-9); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double unixTime() const { return seconds_ + unixOffset; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // "2024-03-05T10:20:30Z": UTC, whole seconds (fractions are dropped toward the past).
    std::string iso8601() const;
    // Accepts exactly the form iso8601() writes; anything else gives nothing.
    static std::optional<Date> fromIso8601(std::string_view text);

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

}  // namespace tessik
