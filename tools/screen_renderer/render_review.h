#pragma once

class QDir;

namespace varneth::test {
class ModelHarness;
}

// The findings card, the Trash confirmations, the organise sheet and the
// shield editor in every theme, light and dark. Returns the pictures written;
// `ok` turns false when one could not be saved.
int renderReviewScreens(varneth::test::ModelHarness& harness, const QDir& out, bool& ok);
