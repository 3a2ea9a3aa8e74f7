/*
 * Converts bytes to and from standard Base64 text. Encoding packs each three bytes into 24 bits
 * and emits four 6-bit alphabet indexes, padding a one- or two-byte tail with "==" or "=".
 * Decoding reverses this one four-character group at a time and gives nothing at the first
 * character it cannot accept.
 */
#include "foundation/base64.h"

#include <cstdint>

namespace tessik::Base64 {

namespace {
const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for '=' and for anything outside the alphabet, which is how padding in any group but
// the last is rejected.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left: "M" (77) gives indexes 19 and 16, so "TQ==".
    if (rest == 1) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int a = valueOf(text[i]), b = valueOf(text[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        char c3 = text[i + 2], c4 = text[i + 3];
        // Padding is honoured only in the last group. With one data byte, the low four bits of `b`
        // are unused and must be zero: "TQ==" gives a 19 and b 16, and (19<<2)|(16>>4) is 77, "M".
        if (last && c3 == '=' && c4 == '=') {
            if (b & 15) return std::nullopt;
            out += static_cast<char>((a << 2) | (b >> 4));
            break;
        }
        int c = valueOf(c3);
        if (c < 0) return std::nullopt;
        // With two data bytes, the low two bits of `c` are unused and must be zero.
        if (last && c4 == '=') {
            if (c & 3) return std::nullopt;
            out += static_cast<char>((a << 2) | (b >> 4));
            out += static_cast<char>(((b & 15) << 4) | (c >> 2));
            break;
        }
        int d = valueOf(c4);
        if (d < 0) return std::nullopt;
        out += static_cast<char>((a << 2) | (b >> 4));
        out += static_cast<char>(((b & 15) << 4) | (c >> 2));
        out += static_cast<char>(((c & 3) << 6) | d);
    }
    return out;
}

}  // namespace tessik::Base64
