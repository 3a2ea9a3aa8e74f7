/*
 * Converts between Date's seconds and UTC calendar text. iso8601() splits the seconds into a day
 * count and seconds within the day, and civilFromDays turns the day count into year, month and
 * day. fromIso8601() checks the fixed 20-character form, and daysFromCivil turns its fields back
 * into a day count. Both helpers group years into 400-year eras so that negative day counts divide
 * cleanly.
 */
#include "foundation/date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tessik {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counting January and February as the previous year's last months puts the leap day at the
    // end of the year. As a check, 1970-01-01 becomes year 1969, era 4, year-of-era 369,
    // day-of-year 306 and day-of-era 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil: it splits the days into a 400-year era and a March-based day of
// year, then maps the result back to January-based months.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

}  // namespace

Date Date::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return fromUnixTimespec(ts.tv_sec, ts.tv_nsec);
}

std::string Date::iso8601() const {
    // Dates read from files can hold any double; keep the conversion defined
    // by clamping to years 0000-9999, the range the text form can show.
    double unix = std::floor(unixTime());
    if (!std::isfinite(unix)) unix = 0;
    unix = std::clamp(unix, -62167219200.0, 253402300799.0);
    long long secs = static_cast<long long>(unix);
    // Rounds toward the past: -1 second gives day -1 with 86399 seconds left, which prints as
    // 1969-12-31T23:59:59Z.
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rem / 3600, (rem / 60) % 60,
                  rem % 60);
    return buf;
}

std::optional<Date> Date::fromIso8601(std::string_view t) {
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    auto num = [&](size_t at, size_t len, long long& out) {
        out = 0;
        for (size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    long long y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
        return std::nullopt;
    // February allows 29 here; the leap check below rejects it in other years, 1900 included.
    static const unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return fromUnix(static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s));
}

}  // namespace tessik
