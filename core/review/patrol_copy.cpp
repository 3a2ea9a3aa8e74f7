/*
 * Builds the user-facing patrol sentences. summary relies on reclaimableBytes to choose between a
 * byte total and one of two fallback sentences.
 */
#include "review/patrol_copy.h"

#include <string_view>
#include <unordered_set>

#include "foundation/byte_format.h"
#include "foundation/saturating.h"

namespace tessik::PatrolCopy {

int64_t reclaimableBytes(const std::vector<ReviewFinding>& findings) {
    std::unordered_set<std::string_view> paths;
    paths.reserve(findings.size());
    for (const auto& f : findings) paths.insert(f.url.path());
    // True when some strictly shorter ancestor of path is itself a finding. Example: with findings
    // /a/b and /a/b/c.txt, checking /a/b/c.txt tests /, /a, then /a/b, which matches, so its bytes
    // are not added again. A trailing slash ends the scan, so /a/b/ is not counted as inside /a/b.
    auto insideAnother = [&paths](std::string_view path) {
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            if (slash + 1 == path.size()) break;
            if (paths.count(slash == 0 ? std::string_view("/") : path.substr(0, slash))) return true;
        }
        return false;
    };
    int64_t total = 0;
    for (const auto& f : findings) {
        if (!insideAnother(f.url.path())) total = saturatingAdd(total, f.allocatedSize);
    }
    return total;
}

std::string summary(const std::vector<ReviewFinding>& findings, int64_t issueCount, bool isComplete) {
    // Even with findings, a total below one byte selects the fallback sentences; clean picks which
    // of the two.
    bool clean = issueCount < 1 && isComplete;
    int64_t total = reclaimableBytes(findings);
    if (findings.empty() || total < 1) {
        return clean ? "The Kobbin didn't find anything to reclaim today. You don't need to organise anything."
                     : "The Kobbin mapped what it was allowed to see \u2014 not enough to judge yet.";
    }
    return "The Kobbin found " + ByteFormat::string(total) +
           " you can take back today. You don't need to organise anything.";
}

std::optional<std::string> incompleteNote(int64_t issueCount, bool isComplete) {
    // A positive issue count wins over isComplete; for example, 3 gives "3 areas were off-limits".
    if (issueCount >= 1) {
        return "The Kobbin couldn't see everything: " + std::to_string(issueCount) +
               (issueCount == 1 ? " area was" : " areas were") +
               " off-limits. What's shown covers only the parts it could reach.";
    }
    if (isComplete) return std::nullopt;
    return "The Kobbin couldn't see everything this time. What's shown covers only the parts it could reach.";
}

}  // namespace tessik::PatrolCopy
