#pragma once

#include <string>
#include <string_view>

#include "review/review_finding.h"

namespace tessik {

// The longer texts of a finding's detail: what such an item usually is and
// why it is listed, and how sure the finding is.
namespace FindingCopy {

// The sentence for a well-known build or dependency folder when the last
// component of `path` is one (exact, case-sensitive), else the reason's sentence.
const std::string& explanation(ReviewFinding::Reason reason, std::string_view path);
// The firm sentence from a confidence of 0.8 up, the cautious one below.
const std::string& confidenceNote(double confidence);

}  // namespace FindingCopy
}  // namespace tessik
