#pragma once

#include <vector>

#include "model/revealer.h"

namespace varneth::test {

// Keeps every item the screens asked to show, and each request's items
// together; nothing opens. With `failing` set, every request reports that
// nothing could show its items, as a desktop without a file manager does.
class RecordingRevealer final : public varneth::Revealer {
public:
    void reveal(const std::vector<tessik::FileUrl>& items, Failed failed) override {
        calls.push_back(items);
        revealed.insert(revealed.end(), items.begin(), items.end());
        if (failing && failed) failed();
    }
    std::vector<tessik::FileUrl> revealed;
    std::vector<std::vector<tessik::FileUrl>> calls;
    bool failing = false;
};

}  // namespace varneth::test
