#include "screens/patrol/heavy_items.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/haptics.h"
#include "platform/revealer.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/patrol_section.h"
#include "shell/app_fonts.h"
#include "shell/kobbin_button.h"
#include "shell/look.h"
#include "shell/text_labels.h"

namespace varneth {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, currentLook().color(PaletteColor::ink, 0.12));
    line->setPalette(palette);
    return line;
}

}  // namespace

HeavyItemsCard::HeavyItemsCard(AppModel& model, QWidget* parent) : KobbinCard(18, parent), model_(model) {
    setObjectName(QStringLiteral("patrol.heavy"));
    const Look look = currentLook();
    auto* layout = contentLayout();
    layout->setSpacing(14);
    auto* header = new QWidget(this);
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(4);
    title_ = plainLabel(QString(), TextStyle::weighted(TextStyle::title2(), QFont::Bold),
                        look.color(PaletteColor::ink), header);
    subtitle_ = new WrappedLabel(QString(), header);
    subtitle_->setObjectName(QStringLiteral("patrol.heavy.subtitle"));
    subtitle_->setFont(TextStyle::body());
    subtitle_->setColor(look.color(PaletteColor::ink, 0.64));
    headerStack->addWidget(title_);
    headerStack->addWidget(subtitle_);
    layout->addWidget(header);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("patrol.heavy.rows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    layout->addWidget(rows_);

    showAll_ = new KobbinButton(QString(), KobbinButton::Kind::link, this);
    showAll_->setObjectName(QStringLiteral("patrol.heavy.showAll"));
    layout->addWidget(showAll_, 0, Qt::AlignLeft);
    connect(showAll_, &QAbstractButton::clicked, this, &HeavyItemsCard::expand);

    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::latestSnapshot}, [this] {
        invalidateTotal();
        refresh();
    });
    refreshOnFields(model_, this, {F::heavyItems, F::liveRemovedBytesByPath, F::previousSnapshot},
                    [this] { refresh(); });
    refresh();
}

void HeavyItemsCard::expand() {
    if (expanded_) return;
    expanded_ = true;
    refresh();
}

void HeavyItemsCard::refresh() {
    if (!totalValid_) {
        total_ = model_.realmTotalBytes();
        totalValid_ = true;
    }
    PatrolPresenter::HeavyItemsInput input;
    input.items = &model_.heavyItems();
    input.removed = &model_.liveRemovedBytesByPath();
    input.hasPreviousSnapshot = model_.previousSnapshot() != nullptr;
    input.remainingBytes = PatrolPresenter::remainingBytes(total_, model_.liveRemovedBytesByPath());
    input.expanded = expanded_;
    const PatrolPresenter::HeavyItems card = PatrolPresenter::heavyItems(input);

    title_->setText(card.title);
    subtitle_->setText(card.subtitle);
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Look look = currentLook();
    const QFont sizeFont = AppFonts::font(13, QFont::Bold, AppFonts::Design::monospacedDigits);
    for (const auto& r : card.rows) {
        auto* row = new QWidget(rows_);
        row->setObjectName(QStringLiteral("patrol.heavy.row"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(14);
        h->addWidget(symbolIcon(r.symbol, 18, look.color(PaletteColor::fernDark), 26, row), 0, Qt::AlignTop);
        auto* names = new QWidget(row);
        auto* v = new QVBoxLayout(names);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(5);
        auto* path = new ElidedLabel(r.path, names);
        path->setObjectName(QStringLiteral("patrol.heavy.path"));
        path->setFont(TextStyle::weighted(TextStyle::body(), QFont::DemiBold));
        setLabelColor(path, look.color(PaletteColor::ink));
        auto* change = plainLabel(r.changeLine, TextStyle::callout(), look.color(PaletteColor::ink, 0.64), names);
        change->setObjectName(QStringLiteral("patrol.heavy.change"));
        v->addWidget(path);
        v->addWidget(change);
        names->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        names->setMinimumWidth(60);
        h->addWidget(names, 1, Qt::AlignTop);
        auto* right = new QWidget(row);
        auto* rv = new QVBoxLayout(right);
        rv->setContentsMargins(0, 0, 0, 0);
        rv->setSpacing(7);
        auto* size = plainLabel(r.size, sizeFont, look.color(PaletteColor::ink), right);
        size->setObjectName(QStringLiteral("patrol.heavy.size"));
        size->setAlignment(Qt::AlignRight);
        auto* revealButton = new KobbinButton(card.revealTitle, KobbinButton::Kind::link, right);
        revealButton->setObjectName(QStringLiteral("patrol.heavy.reveal"));
        rv->addWidget(size, 0, Qt::AlignRight);
        rv->addWidget(revealButton, 0, Qt::AlignRight);
        h->addWidget(right, 0, Qt::AlignTop);
        const std::string relative = r.relativePath;
        connect(revealButton, &QAbstractButton::clicked, this, [this, relative] { reveal(relative); });
        rowsLayout_->addWidget(row);
        if (r.divider) rowsLayout_->addWidget(divider(rows_));
    }
    rows_->setVisible(!card.rows.empty());
    showAll_->setVisible(card.showAllTitle.has_value());
    showAll_->setText(card.showAllTitle.value_or(QString()));
}

void HeavyItemsCard::reveal(const std::string& relativePath) {
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    const auto& root = model_.activeRootURL();
    if (!root || !model_.platform().revealer) return;
    model_.platform().revealer->reveal(root->appending(relativePath));
}

}  // namespace varneth
