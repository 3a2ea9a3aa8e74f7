#pragma once

#include <vector>

#include "platform/revealer.h"

namespace varneth::test {

// Keeps every item the screens asked to show; nothing opens.
class RecordingRevealer final : public varneth::Revealer {
public:
    void reveal(const tessik::FileUrl& item) override { revealed.push_back(item); }
    std::vector<tessik::FileUrl> revealed;
};

}  // namespace varneth::test
