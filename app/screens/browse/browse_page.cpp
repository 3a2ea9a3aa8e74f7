#include "screens/browse/browse_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

#include <optional>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "scan/breadcrumb_trail.h"
#include "scan/scan_session.h"
#include "screens/browse/breadcrumb_bar.h"
#include "screens/browse/browse_presenter.h"
#include "screens/browse/browse_table.h"
#include "screens/browse/browse_table_model.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/common/sweep_state.h"
#include "ui/app_fonts.h"
#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/page_host.h"
#include "ui/shield_colours.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// A one-pixel rule in the ink colour, like the platform's divider.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), currentLook().color(PaletteColor::ink, 0.12));
    }
};

// The realm's colour down the page's leading edge, over everything.
class RealmStripe : public QWidget {
public:
    explicit RealmStripe(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("browse.stripe"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

class BrowsePage : public QWidget, public RevisitedPage {
public:
    BrowsePage(const PageContext& context, QWidget* parent)
        : QWidget(parent), model_(context.scene.model), window_(context.window) {
        setObjectName(QStringLiteral("browse.page"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        crumbs_ = new BreadcrumbBar(model_, this);
        table_ = new BrowseTable(model_, this);
        notice_ = new WrappedLabel(QString(), this);
        notice_->setObjectName(QStringLiteral("browse.unreadable"));
        notice_->setFont(TextStyle::callout());
        // In from the page's edges as the trail and the footer are.
        notice_->setContentsMargins(12, 20, 12, 20);
        notice_->hide();
        footer_ = new QLabel(this);
        footer_->setObjectName(QStringLiteral("browse.footer"));
        footer_->setTextFormat(Qt::PlainText);
        footer_->setFont(TextStyle::caption());
        footer_->setContentsMargins(12, 6, 12, 6);

        filter_ = new QLineEdit(this);
        filter_->setObjectName(QStringLiteral("browse.filter"));
        filter_->setPlaceholderText(QStringLiteral("Filter"));
        filter_->setClearButtonEnabled(true);
        // Room between the text and the focus ring inside the field's edge.
        filter_->setTextMargins(3, 2, 3, 2);
        filter_->setMinimumWidth(140);
        filter_->setMaximumWidth(200);
        filter_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        filter_->setText(QString::fromStdString(model_.session()->filterText()));

        // The filter ends the trail's line: in the window's header it took the
        // room of the header's own texts, which a narrow window then cut.
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 12, 0);
        top->setSpacing(8);
        top->addWidget(crumbs_, 1);
        top->addWidget(filter_, 0, Qt::AlignVCenter);
        column->addLayout(top);
        column->addWidget(new Rule(this));
        // The table keeps clear of the realm's stripe down the page's leading edge.
        auto* tableRow = new QHBoxLayout;
        tableRow->setContentsMargins(6, 0, 0, 0);
        tableRow->addWidget(table_);
        column->addLayout(tableRow, 1);
        column->addWidget(notice_, 1);
        column->addWidget(new Rule(this));
        column->addWidget(footer_);
        stripe_ = new RealmStripe(this);

        std::vector<tessik::FileUrl> kept(window_.selection().begin(), window_.selection().end());
        table_->restoreSelection(kept);

        connect(filter_, &QLineEdit::textChanged, this,
                [this](const QString& text) { model_.session()->setFilterText(text.toStdString()); });
        connect(table_, &BrowseTable::selectionEdited, this, [this](std::vector<tessik::FileUrl> items) {
            window_.setSelection(SweepState::Selection(items.begin(), items.end()));
        });
        // Put away for another page, the page's trail, footer and stripe wait
        // for its next visit, which sets them afresh: the realm is left (and
        // its session reset) in the frame the next page comes in.
        connect(table_->tableModel(), &BrowseTableModel::sessionChanged, this, [this](unsigned fields) {
            using S = tessik::ScanSession;
            if ((fields & (S::currentDirectoryChanged | S::breadcrumbsChanged)) && !isHidden()) crumbs_->refresh();
            if (fields & S::filterTextChanged) {
                const QString text = QString::fromStdString(model_.session()->filterText());
                if (filter_->text() != text) filter_->setText(text);
            }
            // A new list, or the rows a filter leaves: the items kept chosen
            // that are shown are chosen again, so a filter emptied gives back
            // the choice it hid.
            if (fields & (S::nodesChanged | S::filterTextChanged)) {
                std::vector<tessik::FileUrl> kept(window_.selection().begin(), window_.selection().end());
                table_->restoreSelection(kept);
            }
            if (fields & S::nodesChanged) {
                // Back in the folder above: the one just left is the current
                // row, so Return goes straight in again.
                if (cameFrom_ && table_->makeCurrent(*cameFrom_)) cameFrom_.reset();
            }
            if (fields & S::currentDirectoryChanged) {
                const std::optional<tessik::FileUrl>& now = model_.session()->currentDirectory();
                if (cameFrom_ && (!now || (now->path() != "/" && !cameFrom_->path().starts_with(now->path() + "/"))))
                    cameFrom_.reset();
            }
            if (!isHidden()) refreshBody();
        });
        connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
            if (isHidden()) return;
            if (field == AppModel::Field::activeRootURL || field == AppModel::Field::realmIdentityStore) {
                crumbs_->refresh();
                applyRealmColour();
            }
        });
        addKeys();
        followLook(this, [this](const Look&) { applyLook(); });
        refreshBody();
    }

    void startAfresh() override {
        {
            // Set again even when equal: a new field starts without undo.
            const QSignalBlocker block(filter_.data());
            filter_->setText(QString::fromStdString(model_.session()->filterText()));
        }
        std::vector<tessik::FileUrl> kept(window_.selection().begin(), window_.selection().end());
        table_->startAfresh(kept);
        crumbs_->refresh();
        applyRealmColour();
        refreshBody();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        stripe_->setGeometry(0, 0, 2, height());
        stripe_->raise();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintBands::fillRect(painter, rect(), currentLook().color(PaletteColor::cardSurface, 0.72));
    }

private:
    // The file manager's keys: back, up to the parent, find, and Escape to
    // clear what was typed to find.
    void addKeys() {
        auto add = [this](const QKeySequence& keys, Qt::ShortcutContext context, QWidget* on, auto action) {
            auto* shortcut = new QShortcut(keys, on);
            shortcut->setContext(context);
            connect(shortcut, &QShortcut::activated, this, action);
        };
        // Backspace only while the page has the keyboard: in the filter it edits.
        add(QKeySequence(Qt::Key_Backspace), Qt::WidgetWithChildrenShortcut, this, [this] { goBack(); });
        add(QKeySequence(Qt::ALT | Qt::Key_Left), Qt::WindowShortcut, this, [this] { goBack(); });
        add(QKeySequence(Qt::ALT | Qt::Key_Up), Qt::WindowShortcut, this, [this] { goUp(); });
        add(QKeySequence(QKeySequence::Find), Qt::WindowShortcut, this, [this] {
            if (!filter_) return;
            filter_->setFocus(Qt::ShortcutFocusReason);
            filter_->selectAll();
        });
        if (filter_)
            add(QKeySequence(Qt::Key_Escape), Qt::WidgetShortcut, filter_, [this] {
                if (filter_) filter_->clear();
            });
    }

    void goBack() {
        tessik::ScanSession& session = *model_.session();
        if (session.breadcrumbs().empty()) return;
        cameFrom_ = session.currentDirectory();
        session.goBack();
    }

    void goUp() {
        tessik::ScanSession& session = *model_.session();
        const std::vector<tessik::FileUrl> trail = tessik::BreadcrumbTrail::crumbs(model_.activeRootURL(), session.currentDirectory());
        if (trail.size() < 2) return;
        cameFrom_ = session.currentDirectory();
        session.open(trail[trail.size() - 2]);
    }

    void refreshBody() {
        const tessik::ScanSession& session = *model_.session();
        footer_->setText(table_->tableModel()->totals().footer);
        const std::optional<QString> notice = BrowsePresenter::unreadableNotice(session);
        notice_->setText(notice.value_or(QString()));
        notice_->setVisible(notice.has_value());
        table_->setVisible(!notice.has_value());
    }

    void applyRealmColour() { stripe_->setColour(currentShieldColours().color(model_.activeRealmTincture())); }

    void applyLook() {
        const Look look = currentLook();
        QPalette palette = footer_->palette();
        palette.setColor(QPalette::WindowText, look.color(PaletteColor::ink, 0.64));
        footer_->setPalette(palette);
        notice_->setColor(look.color(PaletteColor::ink, 0.64));
        applyRealmColour();
    }

    AppModel& model_;
    SweepState& window_;
    BreadcrumbBar* crumbs_;
    BrowseTable* table_;
    WrappedLabel* notice_;
    QLabel* footer_;
    QPointer<QLineEdit> filter_;
    RealmStripe* stripe_;
    // The folder Back or Up left, made the current row once its parent is listed.
    std::optional<tessik::FileUrl> cameFrom_;
};

}  // namespace

QWidget* makeBrowsePage(const PageContext& context, QWidget* parent) { return new BrowsePage(context, parent); }

}  // namespace varneth
