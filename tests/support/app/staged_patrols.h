#pragma once

namespace tessik {
class FileUrl;
}

namespace varneth {
class AppModel;
}

namespace varneth::test {

// Stages two patrols of `realm` whose sections all show: a grown folder and a
// new one, an incomplete latest patrol (two places not read) and one heavy
// item. Findings are the caller's.
void stageTwoPatrolsWithEverySection(AppModel& model, const tessik::FileUrl& realm);

}  // namespace varneth::test
