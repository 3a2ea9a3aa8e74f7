#pragma once

#include <vector>

#include "model/revealer.h"

namespace varneth::test {

// Keeps every item the screens asked to show, and each request's items
// together; nothing opens.
class RecordingRevealer final : public varneth::Revealer {
public:
    using Revealer::reveal;
    void reveal(const std::vector<tessik::FileUrl>& items) override {
        calls.push_back(items);
        revealed.insert(revealed.end(), items.begin(), items.end());
    }
    std::vector<tessik::FileUrl> revealed;
    std::vector<std::vector<tessik::FileUrl>> calls;
};

}  // namespace varneth::test
