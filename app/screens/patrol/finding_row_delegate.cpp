#include "screens/patrol/finding_row_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "screens/patrol/findings_list_model.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/shared_geometry.h"
#include "ui/symbol_label.h"

namespace varneth {

namespace {

constexpr int kPadding = 6;
constexpr int kSpacing = 14;
constexpr int kColumnSpacing = 5;
constexpr int kCheckbox = 16;
constexpr int kIcon = 26;
constexpr int kButtonHeight = 24;
constexpr int kButtonPadding = 12;
constexpr int kGoneWidth = 140;
constexpr int kEvidencePadding = 10;
// Room inside the row's edges for the keyboard's band around it.
constexpr int kInset = 6;
// The keyboard's band: the accent, faint.
constexpr double kBandOpacity = 0.08;

QFont nameFont() { return TextStyle::weighted(TextStyle::body(), QFont::DemiBold); }
QFont explanationFont() { return TextStyle::callout(); }
QFont sizeChipFont() { return TextStyle::weighted(TextStyle::caption(AppFonts::Design::monospacedDigits), QFont::Bold); }
QFont reasonChipFont() { return TextStyle::weighted(TextStyle::caption(), QFont::DemiBold); }
QFont linkFont() { return TextStyle::callout(); }
QFont buttonFont() { return TextStyle::callout(); }
QFont goneFont() { return TextStyle::caption(); }

// Breaks at word boundaries, and inside a word (a long path) only when it is
// wider than the line; gives the height used.
int layoutWrapped(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

// Text measured for one row is mostly measured for the next as well: the
// buttons' and links' titles, the reasons and most explanations repeat from
// finding to finding, and shaping them afresh for each row was most of what
// laying out a long list cost. Measures depend only on font, text and width.
class TextMeasures {
public:
    int advance(const QFont& font, const QString& text) {
        return find(Key{font, text, -1}, [&] { return QFontMetrics(font).horizontalAdvance(text); });
    }
    int wrappedHeight(const QFont& font, const QString& text, int width) {
        return find(Key{font, text, width}, [&] {
            QTextLayout layout(text, font);
            return layoutWrapped(layout, width);
        });
    }

private:
    struct Key {
        QFont font;
        QString text;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.font, key.text, key.width); }

    template <class Measure>
    int find(const Key& key, Measure measure) {
        if (const auto it = known_.constFind(key); it != known_.constEnd()) return *it;
        // Names and sizes differ from row to row: kept to a bound, not for ever.
        if (known_.size() >= 8192) known_.clear();
        const int value = measure();
        known_.insert(key, value);
        return value;
    }

    QHash<Key, int> known_;
};

TextMeasures& measures() {
    static TextMeasures shared;
    return shared;
}

int wrappedHeight(const QFont& font, const QString& text, int width) {
    return measures().wrappedHeight(font, text, width);
}

int advance(const QFont& font, const QString& text) { return measures().advance(font, text); }

void drawWrapped(QPainter* painter, const QRect& rect, const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layoutWrapped(layout, rect.width());
    layout.draw(painter, rect.topLeft());
}

}  // namespace

FindingRowGeometry layoutFindingRow(const FindingRowView& row, int width) {
    FindingRowGeometry g;
    const QFontMetrics linkMetrics(linkFont());

    // The trailing column: buttons, or the note that the item is gone, or
    // nothing while what stands there cannot be told.
    int trailingWidth = 0;
    int trailingHeight = 0;
    if (row.exists) {
        const int revealWidth = advance(linkFont(), row.revealTitle);
        const int trashWidth = advance(buttonFont(), row.trashTitle) + 2 * kButtonPadding;
        trailingWidth = std::max(revealWidth, trashWidth);
        const int right = width - kInset;
        g.reveal = QRect(right - revealWidth, kPadding, revealWidth, linkMetrics.height() + 2);
        g.trash = QRect(right - trashWidth, g.reveal.bottom() + 1 + 7, trashWidth, kButtonHeight);
        trailingHeight = g.trash.bottom() + 1 - kPadding;
    } else if (row.gone) {
        trailingWidth = kGoneWidth;
        const int h = wrappedHeight(goneFont(), row.goneNote, kGoneWidth);
        g.gone = QRect(width - kInset - kGoneWidth, kPadding, kGoneWidth, h);
        trailingHeight = h;
    }

    g.checkbox = QRect(kInset, kPadding + 2, kCheckbox, kCheckbox);
    g.icon = QRect(g.checkbox.right() + 1 + kSpacing, kPadding - 4, kIcon, kIcon);
    const int left = g.icon.right() + 1 + kSpacing;
    const int columnWidth = std::max(60, width - kInset - left - kSpacing - trailingWidth);

    int y = kPadding;
    const QFontMetrics nameMetrics(nameFont());
    g.name = QRect(left, y, columnWidth, nameMetrics.height());
    y = g.name.bottom() + 1 + kColumnSpacing;
    g.explanation = QRect(left, y, columnWidth, wrappedHeight(explanationFont(), row.explanation, columnWidth));
    y = g.explanation.bottom() + 1 + kColumnSpacing;
    const QFontMetrics reasonMetrics(reasonChipFont());
    const int chipHeight = reasonMetrics.height() + 4;
    g.sizeChip = QRect(left, y, advance(sizeChipFont(), row.size), chipHeight);
    g.reasonChip = QRect(g.sizeChip.right() + 1 + 8, y, advance(reasonChipFont(), row.reason.title) + 14, chipHeight);
    y = g.sizeChip.bottom() + 1 + kColumnSpacing;
    g.why = QRect(left, y, advance(linkFont(), row.whyTitle), linkMetrics.height() + 2);
    y = g.why.bottom() + 1;
    if (row.showingWhy) {
        y += kColumnSpacing;
        const int inner = columnWidth - 2 * kEvidencePadding;
        const int evidence = wrappedHeight(explanationFont(), row.evidence, inner);
        const int confidence = wrappedHeight(explanationFont(), row.confidence, inner);
        g.evidence = QRect(left + kEvidencePadding, y + kEvidencePadding, inner, evidence);
        g.confidence = QRect(left + kEvidencePadding, g.evidence.bottom() + 1 + 6, inner, confidence);
        g.evidenceBox = QRect(left, y, columnWidth, g.confidence.bottom() + 1 + kEvidencePadding - y);
        y = g.evidenceBox.bottom() + 1;
    }
    const int contentHeight = std::max({y - kPadding, trailingHeight, kIcon});
    // One more pixel for the divider under the row.
    g.height = kPadding + contentHeight + kPadding + 1;
    return g;
}

FindingRowDelegate::FindingRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

namespace {

// The row's layout, measured once per width and state.
FindingRowGeometry measure(const FindingsListModel& model, int row, const FindingRowView& view, int width) {
    if (const FindingRowGeometry* known = model.cachedGeometry(row, width)) return *known;
    FindingRowGeometry geometry = layoutFindingRow(view, width);
    model.cacheGeometry(row, width, geometry);
    return geometry;
}

const FindingsListModel* listModel(const QModelIndex& index) {
    return qobject_cast<const FindingsListModel*>(index.model());
}

// The links' colour: readable on the card, and on the keyboard's band over
// the card while the row has it, which takes a little of the contrast. There
// the link is worked out to 5:1 over the paper and over a dot of its grain
// (which shows through the card): a colour of just 4.5:1 on a flat band
// measured below that on screens, where small letters seldom cover a whole
// pixel and the grain lightens or darkens the band beneath them.
QColor linkColour(const Look& look, bool onBand) {
    const QColor link = look.text(PaletteColor::fernDark);
    if (!onBand) return link;
    constexpr double kOnBand = 5.0;
    const QColor paper = look.color(PaletteColor::paper);
    const QColor grain = composite(look.color(PaletteColor::ink, SharedGeometry::kGrainOpacity), paper);
    QColor made = link;
    // Each backdrop in turn; a second round for one the first made worse.
    for (int round = 0; round < 2; ++round)
        for (const QColor& under : {paper, grain}) {
            const QColor card = composite(look.color(PaletteColor::cardSurface, SharedGeometry::kCardSurfaceOpacity), under);
            made = look.readable(made, composite(look.color(PaletteColor::fernDark, kBandOpacity), card), kOnBand);
        }
    return made;
}

void drawCheckbox(QPainter* painter, const QRect& rect, bool checked, const Look& look) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (checked) {
        painter->fillPath(path, look.color(PaletteColor::fernDark));
        QPen pen(look.onAccent(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        const QPointF o = rect.topLeft();
        painter->drawPolyline(QPolygonF{o + QPointF(4, 8.5), o + QPointF(7, 11.5), o + QPointF(12, 5)});
    } else {
        painter->fillPath(path, look.color(PaletteColor::cardSurface));
        painter->setPen(QPen(look.color(PaletteColor::ink, 0.45), 1));
        painter->drawPath(path);
    }
}

}  // namespace

void FindingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FindingsListModel* model = listModel(index);
    if (!model) return;
    const FindingRowView row = model->rowView(index.row());
    const FindingRowGeometry g = measure(*model, index.row(), row, option.rect.width());
    const Look look = currentLook();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());

    // The keyboard's row: a tinted band with the accent's outline, drawn only
    // while the list has the focus.
    const bool keyboardRow = option.state & QStyle::State_HasFocus;
    if (keyboardRow) {
        QPainterPath band;
        band.addRoundedRect(QRectF(0, 1, option.rect.width(), g.height - 3).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        painter->fillPath(band, look.color(PaletteColor::fernDark, kBandOpacity));
        painter->setPen(QPen(FocusRing::color(look), FocusRing::kWidth));
        painter->drawPath(band);
    }

    drawCheckbox(painter, g.checkbox, row.selected, look);
    const QPixmap icon =
        SymbolImage::pixmap(row.reason.symbol, QSize(20, 20), look.color(row.reason.tint), painter->device()->devicePixelRatioF());
    painter->drawPixmap(g.icon.x() + 3, g.icon.y() + 3, icon);

    painter->setPen(look.color(PaletteColor::ink));
    painter->setFont(nameFont());
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(nameFont()).elidedText(row.name, Qt::ElideMiddle, g.name.width()));

    painter->setPen(look.color(PaletteColor::ink, 0.64));
    drawWrapped(painter, g.explanation, explanationFont(), row.explanation);

    painter->setPen(look.color(PaletteColor::ink));
    painter->setFont(sizeChipFont());
    painter->drawText(g.sizeChip, Qt::AlignLeft | Qt::AlignVCenter, row.size);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(g.reasonChip), g.reasonChip.height() / 2.0, g.reasonChip.height() / 2.0);
    painter->fillPath(capsule, look.color(row.reason.tint, look.appearance == Appearance::dark ? 0.28 : 0.15));
    painter->setFont(reasonChipFont());
    painter->drawText(g.reasonChip, Qt::AlignCenter, row.reason.title);

    const QColor link = linkColour(look, keyboardRow);
    painter->setPen(link);
    painter->setFont(linkFont());
    painter->drawText(g.why, Qt::AlignLeft | Qt::AlignVCenter, row.whyTitle);

    if (row.showingWhy) {
        QPainterPath box;
        box.addRoundedRect(QRectF(g.evidenceBox), 10, 10);
        painter->fillPath(box, look.color(PaletteColor::paperShade, 0.5));
        painter->setPen(look.color(PaletteColor::ink, 0.64));
        drawWrapped(painter, g.evidence, explanationFont(), row.evidence);
        drawWrapped(painter, g.confidence, explanationFont(), row.confidence);
    }

    if (row.exists) {
        painter->setPen(link);
        painter->setFont(linkFont());
        painter->drawText(g.reveal, Qt::AlignRight | Qt::AlignVCenter, row.revealTitle);
        QPainterPath button;
        button.addRoundedRect(QRectF(g.trash).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter->setOpacity(row.trashEnabled ? 1.0 : 0.45);
        painter->fillPath(button, look.color(PaletteColor::cardSurface));
        // The same look as the shared bordered button, destructive role included.
        const QColor destructive = KobbinButton::destructiveColor(look);
        QColor outline = destructive;
        outline.setAlphaF(0.55f);
        painter->setPen(QPen(row.trashDestructive ? outline : look.color(PaletteColor::ink, 0.2), 1));
        painter->drawPath(button);
        painter->setPen(row.trashDestructive ? destructive : look.color(PaletteColor::ink));
        painter->setFont(buttonFont());
        painter->drawText(g.trash, Qt::AlignCenter, row.trashTitle);
        painter->setOpacity(1.0);
    } else if (row.gone) {
        painter->setPen(look.text(PaletteColor::ink, 0.45));
        painter->setFont(goneFont());
        painter->drawText(g.gone, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, row.goneNote);
    }

    if (index.row() + 1 < model->rowCount()) {
        painter->setPen(QPen(look.color(PaletteColor::ink, 0.12), 1));
        painter->drawLine(QPointF(0, g.height - 0.5), QPointF(option.rect.width(), g.height - 0.5));
    }
    painter->restore();
}

QSize FindingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FindingsListModel* model = listModel(index);
    if (!model) return {};
    int width = option.rect.width();
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) width = view->viewport()->width();
    if (const FindingRowGeometry* known = model->cachedGeometry(index.row(), width)) return {width, known->height};
    return {width, measure(*model, index.row(), model->rowViewAsKnown(index.row()), width).height};
}

bool FindingRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* list = qobject_cast<FindingsListModel*>(model);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!list || mouse->button() != Qt::LeftButton) return false;
    const FindingRowView row = list->rowView(index.row());
    const FindingRowGeometry g = measure(*list, index.row(), row, option.rect.width());
    const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
    const int r = index.row();
    // A little room around the small targets.
    if (g.checkbox.adjusted(-4, -4, 4, 4).contains(at)) Q_EMIT toggleRequested(r);
    else if (g.why.contains(at)) Q_EMIT whyRequested(r);
    else if (row.exists && g.reveal.contains(at)) Q_EMIT revealRequested(r);
    else if (row.exists && row.trashEnabled && g.trash.contains(at)) Q_EMIT trashRequested(r);
    else return false;
    return true;
}

}  // namespace varneth
