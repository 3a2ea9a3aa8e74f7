#pragma once

#include "shell/page_factories.h"

namespace varneth::test {

// Empty pages named "placeholder.<page>" and an empty organise dialog, for
// tests of the window around the pages that need none of the real screens.
PageFactories standInPages();

}  // namespace varneth::test
