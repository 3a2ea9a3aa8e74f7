#include "screens/patrol/what_changed.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/patrol_section.h"
#include "shell/app_fonts.h"
#include "shell/look.h"
#include "shell/text_labels.h"

namespace varneth {

WhatChangedCard::WhatChangedCard(AppModel& model, QWidget* parent) : KobbinCard(18, parent), model_(model) {
    setObjectName(QStringLiteral("patrol.whatChanged"));
    auto* layout = contentLayout();
    layout->setSpacing(12);
    title_ = plainLabel(QString(), TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                        currentLook().color(PaletteColor::ink), this);
    layout->addWidget(title_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(12);
    layout->addWidget(list_);
    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::latestSnapshot, F::deltas}, [this] {
        regionsValid_ = false;
        refresh();
    });
    refreshOnFields(model_, this, {F::liveRemovedBytesByPath}, [this] { refresh(); });
    refresh();
}

void WhatChangedCard::refresh() {
    if (!regionsValid_) {
        regions_.clear();
        if (const auto& latest = model_.latestSnapshot())
            regions_ = tessik::RegionHerald::discoveries(model_.deltas(), *latest);
        regionsValid_ = true;
    }
    const PatrolPresenter::WhatChanged card = PatrolPresenter::whatChanged(regions_, model_.visibleDeltas());
    title_->setText(card.title);
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Look look = currentLook();
    for (const auto& announcement : card.announcements) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("patrol.whatChanged.region"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(symbolIcon(announcement.symbol, 15, look.color(PaletteColor::fern), 20, row));
        auto* text = new WrappedLabel(announcement.text, row);
        text->setObjectName(QStringLiteral("patrol.whatChanged.regionText"));
        text->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
        text->setColor(look.color(PaletteColor::ink));
        h->addWidget(text, 1);
        listLayout_->addWidget(row);
    }
    if (card.emptyText) {
        auto* empty = new WrappedLabel(*card.emptyText, list_);
        empty->setObjectName(QStringLiteral("patrol.whatChanged.empty"));
        empty->setFont(TextStyle::body());
        empty->setColor(look.color(PaletteColor::ink, 0.64));
        listLayout_->addWidget(empty);
    }
    const QFont sizeFont = AppFonts::font(13, QFont::DemiBold, AppFonts::Design::monospacedDigits);
    for (const auto& change : card.rows) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("patrol.whatChanged.row"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* icon = symbolIcon(change.symbol, 15, look.color(change.color), 18, row);
        icon->setObjectName(QStringLiteral("patrol.whatChanged.symbol"));
        h->addWidget(icon);
        auto* path = new ElidedLabel(change.path, row);
        path->setObjectName(QStringLiteral("patrol.whatChanged.path"));
        path->setFont(TextStyle::body());
        setLabelColor(path, look.color(PaletteColor::ink));
        h->addWidget(path, 1);
        auto* size = plainLabel(change.size, sizeFont, look.color(PaletteColor::ink), row);
        size->setObjectName(QStringLiteral("patrol.whatChanged.size"));
        h->addWidget(size);
        listLayout_->addWidget(row);
        if (change.divider) {
            auto* line = new QFrame(list_);
            line->setObjectName(QStringLiteral("divider"));
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, look.color(PaletteColor::ink, 0.12));
            line->setPalette(palette);
            listLayout_->addWidget(line);
        }
    }
}

}  // namespace varneth
