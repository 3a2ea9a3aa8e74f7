/*
 * Shows the patrol page's what-changed card: a title, rows for newly appeared regions, an
 * empty-state line, and one row per top-level change with a divider. The constructor builds fixed
 * containers and routes every trigger through shown_, a ShownRefresh. The triggers are the model's
 * deltas or live removed bytes changing, and the realm figures signalling. refresh takes the
 * content from PatrolPresenter::whatChanged and draws on pools of row views that only grow,
 * filling the first ones and hiding the rest. Each row view writes a label or icon only when its
 * value differs.
 */
#include "screens/patrol/what_changed.h"

#include <optional>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_figures.h"
#include "snapshots/snapshot_delta.h"
#include "ui/app_fonts.h"
#include "ui/card_rows.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/text_labels.h"

namespace varneth {

// A newly appeared region: its symbol and announcement.
class RegionRowView : public QWidget {
public:
    explicit RegionRowView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("patrol.whatChanged.region"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        // The icon starts without a symbol, so set always assigns the first one it gets.
        icon_ = symbolIcon(std::nullopt, 15, QColor(), 20, this);
        h->addWidget(icon_);
        text_ = new WrappedLabel(QString(), this);
        text_->setObjectName(QStringLiteral("patrol.whatChanged.regionText"));
        text_->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
        followColour(text_, LookColour{PaletteColor::ink});
        h->addWidget(text_, 1);
    }

    void set(const PatrolPresenter::Announcement& announcement) {
        if (symbol_ != announcement.symbol) {
            symbol_ = announcement.symbol;
            // Region icons always use fern, so only a change of symbol redraws the icon.
            setSymbol(icon_, symbol_, 15, LookColour{PaletteColor::fern});
        }
        if (text_->text() != announcement.text) text_->setText(announcement.text);
    }

private:
    QLabel* icon_;
    WrappedLabel* text_;
    std::optional<Symbol> symbol_;
};

// One top-level change: its symbol in the change's colour, path and size.
class ChangeRowView : public QWidget {
public:
    explicit ChangeRowView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("patrol.whatChanged.row"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        icon_ = symbolIcon(std::nullopt, 15, QColor(), 18, this);
        icon_->setObjectName(QStringLiteral("patrol.whatChanged.symbol"));
        h->addWidget(icon_);
        path_ = new ElidedLabel(QString(), this);
        path_->setObjectName(QStringLiteral("patrol.whatChanged.path"));
        path_->setFont(TextStyle::body());
        setLabelColor(path_, LookColour{PaletteColor::ink});
        h->addWidget(path_, 1);
        size_ = plainLabel(QString(), AppFonts::font(13, QFont::DemiBold, AppFonts::Design::monospacedDigits),
                           LookColour{PaletteColor::ink}, this);
        size_->setObjectName(QStringLiteral("patrol.whatChanged.size"));
        h->addWidget(size_);
    }

    void set(const PatrolPresenter::ChangeRow& change) {
        // The icon is rebuilt when the symbol or the colour differs. That always happens on the
        // first call, because colour_ starts empty.
        if (symbol_ != change.symbol || !colour_ || *colour_ != change.color) {
            symbol_ = change.symbol;
            colour_ = change.color;
            setSymbol(icon_, symbol_, 15, LookColour{change.color});
        }
        // Compares against the full text, not the elided text on screen.
        if (path_->fullText() != change.path) path_->setFullText(change.path);
        if (size_->text() != change.size) size_->setText(change.size);
    }

private:
    QLabel* icon_;
    ElidedLabel* path_;
    QLabel* size_;
    std::optional<Symbol> symbol_;
    std::optional<PaletteColor> colour_;
};

WhatChangedCard::WhatChangedCard(AppModel& model, RealmFigures& figures, QWidget* parent)
    : KobbinCard(18, parent), model_(model), figures_(figures), shown_(new ShownRefresh(this, [this] { refresh(); })) {
    setObjectName(QStringLiteral("patrol.whatChanged"));
    auto* layout = contentLayout();
    layout->setSpacing(12);
    title_ = plainLabel(QString(), TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                        LookColour{PaletteColor::ink}, this);
    layout->addWidget(title_);
    auto* list = new QWidget(this);
    auto* listLayout = rowStack(list, 12);
    // Regions, the empty line and the rows, each shown only when it has something.
    regionsBox_ = new QWidget(list);
    regionsLayout_ = rowStack(regionsBox_, 12);
    listLayout->addWidget(regionsBox_);
    empty_ = new WrappedLabel(QString(), list);
    empty_->setObjectName(QStringLiteral("patrol.whatChanged.empty"));
    empty_->setFont(TextStyle::body());
    followColour(empty_, LookColour{PaletteColor::ink, 0.64});
    empty_->hide();
    listLayout->addWidget(empty_);
    rowsBox_ = new QWidget(list);
    rowsLayout_ = rowStack(rowsBox_, 12);
    listLayout->addWidget(rowsBox_);
    layout->addWidget(list);

    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::deltas, F::liveRemovedBytesByPath}, [this] { shown_->request(); });
    connect(&figures_, &RealmFigures::changed, shown_, &ShownRefresh::request);
    // Asks for the first fill.
    shown_->request();
}

void WhatChangedCard::refresh() {
    // Runs before any content is read.
    shown_->markFresh();
    const PatrolPresenter::WhatChanged card = PatrolPresenter::whatChanged(figures_.regions(), model_.visibleDeltas());
    if (title_->text() != card.title) title_->setText(card.title);

    // Rows made here start hidden, so none shows before set fills it.
    while (regionRows_.size() < card.announcements.size()) {
        auto* row = new RegionRowView(regionsBox_);
        row->hide();
        regionsLayout_->addWidget(row);
        regionRows_.push_back(row);
    }
    // Rows past the current count are hidden, not deleted, and are reused when the count grows
    // again.
    for (size_t i = 0; i < regionRows_.size(); ++i) {
        const bool used = i < card.announcements.size();
        if (used) regionRows_[i]->set(card.announcements[i]);
        regionRows_[i]->setVisible(used);
    }
    regionsBox_->setVisible(!card.announcements.empty());

    // When emptyText is absent, the old text stays and the label is only hidden.
    if (card.emptyText && empty_->text() != *card.emptyText) empty_->setText(*card.emptyText);
    empty_->setVisible(card.emptyText.has_value());

    while (rows_.size() < card.rows.size()) {
        auto* row = new ChangeRowView(rowsBox_);
        row->hide();
        // Each change row gets its own divider, so rows_ and dividers_ always have the same length
        // and index i pairs them.
        auto* line = rowDivider(rowsBox_);
        line->hide();
        rowsLayout_->addWidget(row);
        rowsLayout_->addWidget(line);
        rows_.push_back(row);
        dividers_.push_back(line);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const bool used = i < card.rows.size();
        if (used) rows_[i]->set(card.rows[i]);
        rows_[i]->setVisible(used);
        // A divider shows only under a used row that the presenter marks for one.
        dividers_[i]->setVisible(used && card.rows[i].divider);
    }
    // Hidden containers take no space or spacing in the list layout.
    rowsBox_->setVisible(!card.rows.empty());
}

}  // namespace varneth
