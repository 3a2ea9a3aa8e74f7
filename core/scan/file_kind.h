#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessik {

// The one vocabulary of file kinds, decided from an item's name alone.
class FileKind {
public:
    enum Value : uint8_t { screenshot, image, video, audio, pdf, archive, installer, document, application, folder, other };
    static constexpr size_t count = 11;

    constexpr FileKind(Value value = other) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<FileKind, count>& allCases();
    std::string_view rawValue() const;
    // Exact, case-sensitive; anything else gives nothing (never `other`).
    static std::optional<FileKind> fromRawValue(std::string_view raw);

    static FileKind classify(std::string_view name, bool isDirectory, bool isScreenshot);

private:
    Value value_;
};

}  // namespace tessik
