/*
 * Turns a byte count into decimal-unit text, where 1 KB is 1000 bytes, rounded half up. Counts
 * below 1000 KB show whole kilobytes, below 1000 MB tenths of a megabyte, and beyond that
 * hundredths of a gigabyte. Thousands get commas, and trailing fraction zeros are dropped.
 */
#include "foundation/byte_format.h"

#include <cstdio>

namespace tessik::ByteFormat {

namespace {

std::string grouped(unsigned long long whole) {
    std::string digits = std::to_string(whole);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // Puts a comma before each group of three digits counted from the right: 1234567 gives
        // "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return out;
}

// `scaled` is the count in units of 10^-decimals of the unit, already rounded.
std::string withDecimals(unsigned long long scaled, int decimals, const char* unit) {
    unsigned long long divisor = decimals == 0 ? 1 : (decimals == 1 ? 10 : 100);
    unsigned long long whole = scaled / divisor, frac = scaled % divisor;
    std::string out = grouped(whole);
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, decimals == 1 ? "%01llu" : "%02llu", frac);
        std::string f(buf);
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += '.' + f;
    }
    return out + ' ' + unit;
}

unsigned long long roundedDiv(unsigned long long value, unsigned long long divisor) {
    // Rounds half up: (1000+1)/2 is 500, so 1,499 bytes is 1 KB and 1,500 is 2 KB.
    return value / divisor + (value % divisor >= (divisor + 1) / 2 ? 1 : 0);
}

}  // namespace

std::string string(int64_t byteCount) {
    if (byteCount == 0) return "0 KB";
    // The magnitude of INT64_MIN does not fit in int64_t; it does in unsigned.
    unsigned long long magnitude = byteCount < 0 ? 0ULL - static_cast<unsigned long long>(byteCount)
                                                 : static_cast<unsigned long long>(byteCount);
    std::string sign = byteCount < 0 ? "-" : "";
    unsigned long long kb = roundedDiv(magnitude, 1000ULL);
    if (kb == 0) kb = 1;  // a non-empty count never reads as zero
    if (kb < 1000ULL) return sign + withDecimals(kb, 0, "KB");
    // 999,500 bytes rounds to 1000 KB and so moves up a unit. Its 9 tenths with a remainder of
    // 99,500 round to 10 tenths, shown as "1 MB" since a zero fraction is left out.
    unsigned long long mbTenths = roundedDiv(magnitude, 100000ULL);
    if (mbTenths < 10000ULL) return sign + withDecimals(mbTenths, 1, "MB");
    unsigned long long gbHundredths = roundedDiv(magnitude, 10000000ULL);
    return sign + withDecimals(gbHundredths, 2, "GB");
}

}  // namespace tessik::ByteFormat
