#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace varneth {

struct Look;

// Small pieces of the navigation screens' look.
namespace SidebarStyle {

// A sidebar section's title ("Realms", "Tidy my Desktop"): small, semibold, muted.
QLabel* sectionTitle(const QString& text, QWidget* parent);
void setTextColor(QWidget* widget, const QColor& color);
// The warning orange of the disconnected line, for light and dark.
QColor systemOrange(const Look& look);
// A tool tip that shows the text as it stands, even when it looks like markup.
QString plainToolTip(const QString& text);

}  // namespace SidebarStyle

}  // namespace varneth
