/*
 * Checks containment by standardising both URLs and comparing their paths as text.
 */
#include "model/url_containment.h"

#include "foundation/file_url.h"

namespace varneth {

bool isInside(const tessik::FileUrl& item, const tessik::FileUrl& root) {
    return tessik::PathText::isInside(item.standardized().path(), root.standardized().path());
}

}  // namespace varneth
