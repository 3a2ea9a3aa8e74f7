/*
 * Creates random version-4 UUIDs from the kernel's getrandom, parses and prints their 36-character
 * dashed text, and hashes their 16 bytes for unordered containers. random fills every byte first
 * and then stamps the version and variant bits. fromString and uuidString are inverses apart from
 * the case of the hex letters.
 */
#include "foundation/uuid.h"

#include <sys/random.h>

#include <cstring>
#include <stdexcept>

namespace tessik {

Uuid Uuid::random() {
    Uuid u;
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop resumes where it stopped until
    // all 16 are filled. EINTR retries; any other failure throws.
    while (got < u.bytes_.size()) {
        ssize_t n = getrandom(u.bytes_.data() + got, u.bytes_.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<size_t>(n);
    }
    // Keeps the low nibble and sets the high one to 4, the version: 0xA7 becomes 0x47.
    u.bytes_[6] = static_cast<uint8_t>((u.bytes_[6] & 0x0F) | 0x40);
    // Sets the top two bits to binary 10, the variant: 0xF3 becomes 0x33 | 0x80 = 0xB3.
    u.bytes_[8] = static_cast<uint8_t>((u.bytes_[8] & 0x3F) | 0x80);
    return u;
}

std::optional<Uuid> Uuid::fromString(std::string_view t) {
    if (t.size() != 36) return std::nullopt;
    Uuid u;
    size_t byte = 0;
    // Dashes must sit at positions 8, 13, 18 and 23. Every other position begins a pair of hex
    // digits, so the 32 digits fill the 16 bytes in order. The version bits are not checked.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(t[i]), lo = nibble(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For example, "7f" gives 7 * 16 + 15 = 127.
        u.bytes_[byte++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string Uuid::uuidString() const {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 15];
    }
    return out;
}

size_t UuidHash::operator()(const Uuid& u) const noexcept {
    uint64_t a, b;
    std::memcpy(&a, u.bytes().data(), 8);
    std::memcpy(&b, u.bytes().data() + 8, 8);
    // The halves are read in native byte order. Multiplying the second half before the XOR keeps
    // two equal halves from cancelling to zero.
    return static_cast<size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

}  // namespace tessik
