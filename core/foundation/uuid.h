#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// A version-4 UUID. Text is upper-case 8-4-4-4-12; parsing accepts either case.
class Uuid {
public:
    Uuid() = default;
    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string uuidString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

struct UuidHash {
    size_t operator()(const Uuid& u) const noexcept;
};

}  // namespace tessik
