/*
 * Builds the card shown after the first patrol: a title and summary, a fixed baseline note, and a
 * tinted trust strip with a label and a button. The constructor lays the widgets out with empty
 * texts. refresh then fills them from the presenter's callout, computed from the model's findings,
 * latest snapshot and Review Only mode. refresh runs again whenever those fields or the look
 * change. The button's click depends on asksToEnable_, which only refresh sets, so it follows the
 * latest refresh.
 */
#include "screens/patrol/first_patrol_callout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "review/review_finding.h"
#include "screens/common/scene_context.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/review_only_switch.h"
#include "snapshots/scan_snapshot.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/shield_drawing.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The trust bar's strip: yellow at 0.18 in a rounded rectangle of radius 12.
class TrustStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the current look on every paint, so a look change shows at the next repaint without
    // any colour being stored.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ShieldDrawing::continuousRoundedRect(QRectF(rect()), 12),
                         currentLook().color(PaletteColor::yellow, 0.18));
    }
};

}  // namespace

// KobbinCard gets 18 as its first argument; scene_ is kept by reference, so the scene must outlive
// the card.
FirstPatrolCalloutCard::FirstPatrolCalloutCard(const SceneContext& scene, QWidget* parent)
    : KobbinCard(18, parent), scene_(scene), model_(scene.model) {
    setObjectName(QStringLiteral("patrol.firstPatrolCallout"));
    auto* layout = contentLayout();
    layout->setSpacing(14);
    auto* head = new QWidget(this);
    auto* headStack = new QVBoxLayout(head);
    headStack->setContentsMargins(0, 0, 0, 0);
    headStack->setSpacing(4);
    title_ = plainLabel(QString(), TextStyle::weighted(TextStyle::title3(), QFont::Bold),
                        LookColour{PaletteColor::ink}, head);
    summary_ = new WrappedLabel(QString(), head);
    summary_->setObjectName(QStringLiteral("patrol.callout.summary"));
    summary_->setFont(TextStyle::weighted(TextStyle::title3(), QFont::DemiBold));
    followColour(summary_, LookColour{PaletteColor::fernDark});
    headStack->addWidget(title_);
    headStack->addWidget(summary_);
    layout->addWidget(head);

    // The baseline note and symbol come once from a callout built with default input; refresh
    // never touches them afterwards.
    const PatrolPresenter::FirstPatrolCallout fixed = PatrolPresenter::firstPatrolCallout({});
    auto* note = new SymbolLabelView(fixed.baselineNote, fixed.baselineSymbol, this);
    note->setFont(TextStyle::callout());
    note->textLabel()->setWordWrap(true);
    setLabelColor(note, LookColour{PaletteColor::ink, 0.64});
    setLabelColor(note->textLabel(), LookColour{PaletteColor::ink, 0.64});
    layout->addWidget(note);

    trust_ = new TrustStrip(this);
    trust_->setObjectName(QStringLiteral("patrol.trustBar"));
    auto* bar = new QHBoxLayout(trust_);
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(10);
    // Starts with trustBar(true)'s symbol only as a first value; the refresh at the end of the
    // constructor replaces both symbol and text.
    trustLabel_ = new SymbolLabelView(QString(), PatrolPresenter::trustBar(true).symbol, trust_);
    trustLabel_->setObjectName(QStringLiteral("patrol.trustBar.label"));
    trustLabel_->setFont(TextStyle::weighted(TextStyle::callout(), QFont::DemiBold));
    bar->addWidget(trustLabel_);
    bar->addStretch(1);
    trustButton_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, trust_);
    trustButton_->setObjectName(QStringLiteral("patrol.trustBar.button"));
    bar->addWidget(trustButton_);
    layout->addWidget(trust_);
    // The lambda reads asksToEnable_ at click time, not at connect time, so it acts on what the
    // button says now.
    connect(trustButton_, &QAbstractButton::clicked, this, [this] {
        // Turning Trash actions on is confirmed first; returning to Review Only never is.
        if (asksToEnable_)
            askToEnableTrashActions(scene_, this);
        else
            setReviewOnly(model_, true);
    });
    using F = AppModel::Field;
    // These are the same three model fields refresh reads, so any change to its input redraws the
    // card.
    refreshOnFields(model_, this, {F::findings, F::latestSnapshot, F::reviewOnlyMode}, [this] { refresh(); });
    onLookChange(this, [this] { refresh(); });
    // Fills the empty texts and sets asksToEnable_ before the first click can arrive.
    refresh();
}

void FirstPatrolCalloutCard::refresh() {
    PatrolPresenter::CalloutInput input;
    input.findings = &model_.findings();
    // Without a latest snapshot, hasLatestSnapshot, issueCount and isComplete keep CalloutInput's
    // defaults.
    if (const auto& latest = model_.latestSnapshot()) {
        input.hasLatestSnapshot = true;
        input.issueCount = int64_t(latest->issues.size());
        input.isComplete = latest->isComplete;
    }
    input.reviewOnly = model_.reviewOnlyMode();
    const PatrolPresenter::FirstPatrolCallout c = PatrolPresenter::firstPatrolCallout(input);
    const Look look = currentLook();
    title_->setText(c.title);
    summary_->setText(c.summary);
    trustLabel_->setText(c.trust.label);
    trustLabel_->setSymbol(c.trust.symbol);
    // The trust colour as text reads on the bar's tint; its symbol keeps the colour itself.
    setLabelColor(trustLabel_, look.color(c.trust.color));
    // The colour the text is checked against: the strip's yellow at 0.18 composited over the card
    // surface at 0.85 on paper, which approximates what TrustStrip paints over the card.
    const QColor bar = composite(look.color(PaletteColor::yellow, 0.18), look.onPaper(look.color(PaletteColor::cardSurface, 0.85)));
    setLabelColor(trustLabel_->textLabel(), look.readable(look.text(c.trust.color), bar));
    trustButton_->setText(c.trust.buttonTitle);
    // Asking to enable Trash actions gets the bordered button; going back to Review Only gets the
    // primary one.
    trustButton_->setKind(c.trust.buttonAsksToEnable ? KobbinButton::Kind::bordered : KobbinButton::Kind::primary);
    asksToEnable_ = c.trust.buttonAsksToEnable;
}

}  // namespace varneth
