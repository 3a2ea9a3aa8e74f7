#include "screens/navigation/sidebar_style.h"

#include <QLabel>

#include "ui/app_fonts.h"
#include "ui/look.h"

namespace varneth::SidebarStyle {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::weighted(TextStyle::caption(), QFont::DemiBold));
    label->setContentsMargins(8, 0, 0, 0);
    followLook(label, [label](const Look& look) { setTextColor(label, look.text(PaletteColor::ink, 0.55)); });
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor systemOrange(const Look& look) {
    return look.appearance == Appearance::dark ? QColor(255, 159, 10) : QColor(230, 126, 0);
}

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    // Qt guesses whether a tool tip is rich text; escaped text inside a tag
    // is always read as rich text and so shows exactly these characters.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace varneth::SidebarStyle
