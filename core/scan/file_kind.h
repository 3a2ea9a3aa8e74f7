#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/raw_enum.h"

namespace tessik {

struct FileKindCases {
    enum Value : uint8_t { screenshot, image, video, audio, pdf, archive, installer, document, application, folder, other };
    static constexpr RawCase<Value> names[] = {
        {screenshot, "screenshot"}, {image, "image"}, {video, "video"}, {audio, "audio"}, {pdf, "pdf"},
        {archive, "archive"}, {installer, "installer"}, {document, "document"}, {application, "application"},
        {folder, "folder"}, {other, "other"}};
    static constexpr Value initial = other;
};

// The one vocabulary of file kinds, decided from an item's name alone. An
// unknown raw value gives nothing, never `other`.
struct FileKind : RawEnum<FileKind, FileKindCases> {
    using RawEnum::RawEnum;

    static FileKind classify(std::string_view name, bool isDirectory, bool isScreenshot);
};

}  // namespace tessik
