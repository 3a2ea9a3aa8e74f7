#include "shell/sweep_view.h"

#include <QApplication>
#include <QDialog>
#include <QFutureWatcher>
#include <QBackingStore>
#include <QHBoxLayout>
#include <QImage>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/dialog_presenter.h"
#include "model/file_actions.h"
#include "model/preferences_store.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "screens/navigation/sidebar.h"
#include "screens/navigation/walkthrough.h"
#include "screens/navigation/welcome.h"
#include "screens/patrol/status_banners.h"
#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/focus_landing.h"
#include "ui/focus_order.h"
#include "ui/frame_steps.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/page_picker.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

// How long the realm's page is shown before the browse page is made behind it.
constexpr int kBrowseAheadMs = 400;

// One line of text shortened at its end when the header is narrow.
class EndElidedLabel : public QWidget {
public:
    EndElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString text() const { return text_; }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QColor color_;
};

// The fixed bar over the page: the card surface at 0.83, 54 high.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Look look = currentLook();
        painter.fillRect(rect(), look.color(PaletteColor::cardSurface, 0.83));
        // The divider under the header.
        painter.fillRect(QRectF(0, height() - 1, width(), 1), look.color(PaletteColor::ink, 0.12));
    }
};

std::optional<int> resultOf(const QFuture<std::optional<int>>& future) {
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

std::optional<QString> resultOf(const QFuture<std::optional<QString>>& future) {
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

}  // namespace

// ---- Sweep view ----

SweepView::SweepView(const SceneContext& context, PageFactories pages, QWidget* parent)
    : QWidget(parent),
      context_(context),
      pages_(std::move(pages)),
      state_(this),
      pageContext_{context_, state_},
      stashCount_(new QFutureWatcher<std::optional<int>>(this)),
      stashName_(new QFutureWatcher<std::optional<QString>>(this)) {
    setObjectName(QStringLiteral("sweep"));
    browseAhead_ = new QTimer(this);
    browseAhead_->setSingleShot(true);
    browseAhead_->setInterval(kBrowseAheadMs);
    connect(browseAhead_, &QTimer::timeout, this, &SweepView::makeBrowsePageAhead);
    // The page's next action, or its findings once a patrol has some.
    landing_ = new FocusLanding(
        this, [this] { return split_ ? split_->widget(1) : nullptr; }, [this] { return currentPage(); },
        {QStringLiteral("patrol.findings.list"), QStringLiteral("patrol.header.patrolButton"),
         QStringLiteral("patrol.header.stopButton"), QStringLiteral("welcome.grantButton"), QStringLiteral("browse.table")});
    connect(stashCount_, &QFutureWatcherBase::finished, this, &SweepView::stashInfoArrived);
    connect(stashName_, &QFutureWatcherBase::finished, this, &SweepView::stashInfoArrived);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();

    AppModel& model = context_.model;
    connect(&model, &AppModel::selectionMade, this, &SweepView::followSelection);
    connect(&model, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::activeRootURL || field == AppModel::Field::grants) {
            refreshHeader();
            refreshPage();
        }
    });
    connect(&state_, &SweepState::pageChanged, this, [this] {
        refreshHeader();
        refreshPage();
    });
    connect(&state_, &SweepState::showingWalkthroughChanged, this, &SweepView::presentWalkthrough);
    connect(&state_, &SweepState::showingStashConfirmationChanged, this, &SweepView::askStashConfirmation);
    connect(&state_, &SweepState::showingOrganiseSheetChanged, this, &SweepView::presentOrganiseSheet);
}

SweepView::~SweepView() = default;

void SweepView::build() {
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("sweep.split"));
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);

    sidebar_ = new SidebarView(context_, state_, split_);
    auto* detail = new QWidget(split_);
    detail->setObjectName(QStringLiteral("sweep.detail"));
    detail->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const SweepHeader texts = SweepPresenter::header(false, state_.page());
    header_ = new HeaderBar(detail);
    header_->setObjectName(QStringLiteral("sweep.header"));
    header_->setFixedHeight(54);
    auto* bar = new QHBoxLayout(header_);
    bar->setContentsMargins(20, 0, 20, 1);
    bar->setSpacing(10);
    auto* title = new QLabel(texts.title, header_);
    title->setObjectName(QStringLiteral("sweep.title"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = AppFonts::font(18, QFont::Black, AppFonts::Design::rounded);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    title->setFont(titleFont);
    auto* tagline = new EndElidedLabel(texts.tagline, header_);
    tagline->setObjectName(QStringLiteral("sweep.tagline"));
    tagline->setFont(TextStyle::callout());
    followLook(header_, [title, tagline](const Look& look) {
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, look.color(PaletteColor::ink));
        title->setPalette(titlePalette);
        tagline->setColor(look.color(PaletteColor::ink, 0.64));
    });
    picker_ = new PagePicker(header_);
    picker_->setObjectName(QStringLiteral("sweep.pagePicker"));
    picker_->setAccessibleName(texts.pickerLabel);
    picker_->setFixedWidth(190);
    picker_->setSegments(texts.pickerSegments);
    auto* help = new KobbinButton(texts.helpTitle, KobbinButton::Kind::link, header_);
    help->setObjectName(QStringLiteral("sweep.helpLink"));
    help->setSymbol(texts.helpSymbol);
    bar->addWidget(title, 0, Qt::AlignVCenter);
    bar->addWidget(tagline, 1, Qt::AlignVCenter);
    bar->addWidget(picker_, 0, Qt::AlignVCenter);
    bar->addWidget(help, 0, Qt::AlignVCenter);
    column->addWidget(header_);

    // Outcomes of the tray's and the territories' commands show on whatever
    // page is shown; the realm page carries the same banners over its column.
    outcomes_ = new QWidget(detail);
    outcomes_->setObjectName(QStringLiteral("sweep.outcomes"));
    outcomes_->setAttribute(Qt::WA_TranslucentBackground);
    auto* outcomesLayout = new QVBoxLayout(outcomes_);
    outcomesLayout->setContentsMargins(0, 0, 0, 0);
    auto* banners = new StatusBanners(context_.model, outcomes_);
    banners->setObjectName(QStringLiteral("sweep.banners"));
    banners->layout()->setContentsMargins(24, 14, 24, 0);
    outcomesLayout->addWidget(banners);
    column->addWidget(outcomes_);

    host_ = new PageHost(detail);
    column->addWidget(host_, 1);

    split_->addWidget(sidebar_);
    split_->addWidget(detail);
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({sidebar_->sizeHint().width(), 850});
    layout()->addWidget(split_);

    connect(picker_, &PagePicker::activated, this, [this](int index) {
        state_.setPage(DetailPage::allCases()[size_t(std::clamp(index, 0, int(DetailPage::count) - 1))]);
    });
    connect(help, &QAbstractButton::clicked, this, [this] { state_.setShowingWalkthrough(true); });

    shownKind_.reset();
    shownIdentity_.clear();
    refreshHeader();
    refreshPage();
}

QWidget* SweepView::currentPage() const { return host_ ? host_->page() : nullptr; }

void SweepView::refreshHeader() {
    const SweepHeader header = SweepPresenter::header(context_.model.activeRootURL().has_value(), state_.page());
    picker_->setVisible(header.showsPagePicker);
    picker_->setCurrentIndex(header.pickerIndex);
}

void SweepView::refreshPage() {
    const AppModel& model = context_.model;
    const PageKind kind = SweepPresenter::pageKind(model.activeRootURL().has_value(), model.grants().size(),
                                                   state_.page());
    const QString identity = SweepPresenter::pageIdentity(model.activeRootURL());
    outcomes_->setVisible(kind != PageKind::patrol);
    if (shownKind_ == kind && shownIdentity_ == identity && host_->page()) return;
    // A new realm (or the way back to the territories) brings the page in with
    // the transition; Patrol and Browse of one realm keep the identity.
    const bool transition = shownKind_.has_value() && identity != shownIdentity_;
    shownKind_ = kind;
    shownIdentity_ = identity;
    host_->setPage(makePage(kind, host_), transition);
    // The header stays through a change of page: the page picker's arrows
    // keep the keyboard on the picker.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible() || !header_->isAncestorOf(focus)) landing_->pageChanged();
    if (kind == PageKind::patrol && !keptBrowse_ && Animations::enabled()) browseAhead_->start();
}

void SweepView::followSelection(AppModel::SelectionReason reason, const QString& realmPath) {
    // Not from the button that asked (it may be gone with the realm it served):
    // a removal's neighbour keeps the keyboard in the sidebar, where the person
    // was; with no realm left, and after a grant or a patrol-all step, the
    // keyboard goes on in the page shown.
    if (reason == AppModel::SelectionReason::removal && !realmPath.isEmpty()) {
        landing_->landOn([this, realmPath] { return sidebar_ ? sidebar_->realmControl(realmPath) : nullptr; });
        return;
    }
    landing_->landInPage();
}

void SweepView::makeBrowsePageAhead() {
    // Made the first time, the browse page took the frame Browse was picked
    // in past its end; made hidden while the realm's page is read, it only
    // shows then. Not while that page still makes its own sections.
    if (keptBrowse_ || shownKind_ != PageKind::patrol || !host_) return;
    if (FrameSteps::pending() > 0) {
        browseAhead_->start();
        return;
    }
    QWidget* page = makePage(PageKind::browse, host_);
    page->setGeometry(host_->rect());
    page->ensurePolished();
}

QWidget* SweepView::makePage(PageKind kind, QWidget* parent) {
    const auto make = [&](const PageFactory& factory) -> QWidget* {
        QWidget* page = factory ? factory(pageContext_, parent) : nullptr;
        return page ? page : new QWidget(parent);
    };
    // Made once and kept by the host, where making a page anew (and tearing
    // the last one down) cost a page change several frames.
    const auto kept = [&](QPointer<QWidget>& slot, const PageFactory& factory) -> QWidget* {
        if (!slot) {
            slot = make(factory);
            host_->keepPage(slot);
        }
        return slot;
    };
    switch (kind) {
        case PageKind::welcome: return new WelcomeView(context_.model, parent);
        // The territories follow the model alone and hold nothing to start afresh.
        case PageKind::territories: return kept(keptTerritories_, pages_.territories);
        case PageKind::patrol: return make(pages_.patrol);
        case PageKind::browse: {
            // Started afresh on each visit after the first.
            if (auto* revisited = dynamic_cast<RevisitedPage*>(keptBrowse_.data())) revisited->startAfresh();
            return kept(keptBrowse_, pages_.browse);
        }
    }
    return new QWidget(parent);
}

bool SweepView::focusNextPrevChild(bool next) {
    // Qt moves the focus on from a control being hidden as if Tab were pressed.
    if (next && landing_ && landing_->takeLostFocus()) return true;
    return FocusOrder::move(this, next) || QWidget::focusNextPrevChild(next);
}

void SweepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The root comes on screen; a window brought back from the task bar does not count.
    if (!event->spontaneous()) handleAppear();
}

void SweepView::handleAppear() {
    const auto& preferences = context_.model.preferences();
    const std::optional<bool> seen =
        preferences ? preferences->boolValue(QString::fromLatin1(SweepPresenter::hasSeenWalkthroughKey))
                    : std::optional<bool>(true);
    if (SweepPresenter::opensWalkthroughOnAppear(seen)) state_.setShowingWalkthrough(true);
    if (SweepPresenter::loadsTerritoriesOnAppear(context_.model.activeRootURL().has_value()))
        context_.model.territories().loadTerritories();
    // Once the walkthrough has gone, if it opens.
    if (!state_.showingWalkthrough()) landing_->landAtStart();
}

void SweepView::presentWalkthrough() {
    if (!state_.showingWalkthrough()) {
        if (walkthrough_) walkthrough_->reject();
        return;
    }
    if (walkthrough_ || walkthroughQueued_) return;
    // Opened from the event loop, once whoever is showing the window has also
    // raised and activated it: a sheet mapped before that can end up stacked
    // beneath the window by the window manager.
    walkthroughQueued_ = true;
    QMetaObject::invokeMethod(this, &SweepView::openWalkthroughSheet, Qt::QueuedConnection);
}

void SweepView::openWalkthroughSheet() {
    walkthroughQueued_ = false;
    if (!state_.showingWalkthrough() || walkthrough_) return;
    auto* sheet = new WalkthroughView(context_.theme, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    walkthrough_ = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        // However the sheet goes away, the walkthrough counts as seen.
        if (const auto& preferences = context_.model.preferences())
            preferences->setBool(QString::fromLatin1(SweepPresenter::hasSeenWalkthroughKey), true);
        state_.setShowingWalkthrough(false);
        landing_->landAtStart();
    });
    sheet->open();
    sheet->raise();
    sheet->activateWindow();
}

void SweepView::askStashConfirmation() {
    if (!state_.showingStashConfirmation() || stashInfoLeft_ > 0 || stashPresented_) return;
    // The count and the Hoard's name are read off the GUI thread; the dialog
    // opens once both are known.
    stashInfoLeft_ = 2;
    stashCount_->setFuture(context_.model.fileActions().desktopStashableCount());
    stashName_->setFuture(context_.model.fileActions().desktopHoardNamePreview());
}

void SweepView::stashInfoArrived() {
    if (stashInfoLeft_ == 0 || --stashInfoLeft_ > 0) return;
    if (!state_.showingStashConfirmation()) return;
    stashPresented_ = true;
    QPointer<SweepView> self(this);
    QPointer<AppModel> model(&context_.model);
    context_.dialogs.present(
        SweepPresenter::stashConfirmation(resultOf(stashCount_->future()), resultOf(stashName_->future())),
        [self, model](int index) {
            if (self) {
                self->stashPresented_ = false;
                self->state_.setShowingStashConfirmation(false);
            }
            if (index == SweepPresenter::stashConfirmButton && model) model->fileActions().tidyDesktop();
        });
}

void SweepView::presentOrganiseSheet() {
    if (!state_.showingOrganiseSheet()) {
        if (organiseSheet_) organiseSheet_->reject();
        return;
    }
    if (organiseSheet_) organiseSheet_->reject();
    const auto& plan = state_.organiseSheetPlan();
    QDialog* sheet = plan && pages_.organiseSheet ? pages_.organiseSheet(pageContext_, *plan, this) : nullptr;
    if (!sheet) {
        state_.setShowingOrganiseSheet(false);
        return;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    organiseSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (organiseSheet_ == sheet) state_.setShowingOrganiseSheet(false);
    });
    sheet->open();
}

}  // namespace varneth
