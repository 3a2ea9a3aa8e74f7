#pragma once

namespace tessik {
class FileUrl;
}

namespace varneth {

// Whether `item` is `root` or below it, both standardised first ("." and ".."
// resolved, no trailing slash), by whole path components: "/r2/y" is not
// inside "/r". Touches no file.
bool isInside(const tessik::FileUrl& item, const tessik::FileUrl& root);

}  // namespace varneth
