#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "review/review_finding.h"

namespace tessik {

// The sentences that sum up a patrol for the user. Callers pass the issue
// count and completeness of the snapshot they describe.
namespace PatrolCopy {

// What can be taken back, or why nothing can be said yet.
std::string summary(const std::vector<ReviewFinding>& findings, int64_t issueCount, bool isComplete);
// About the places the patrol could not read; nothing when it saw everything.
std::optional<std::string> incompleteNote(int64_t issueCount, bool isComplete);

// The bytes the findings could free, each byte once: a finding inside another
// finding's item is already part of that item. Saturates instead of overflowing.
int64_t reclaimableBytes(const std::vector<ReviewFinding>& findings);

}  // namespace PatrolCopy
}  // namespace tessik
