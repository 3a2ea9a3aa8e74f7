#include "shell/scene_content.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "screens/navigation/main_window_content.h"
#include "shell/app_fonts.h"
#include "shell/kobbin_card.h"
#include "shell/look.h"
#include "shell/text_labels.h"
#include "shell/theme_controller.h"
#include "shell/tray_panel_presenter.h"

namespace varneth {

namespace {

// Stands in for a screen that is not built yet: a card naming the window and
// showing the model's one-line status and patrol progress, live.
class PlaceholderPage : public QWidget {
public:
    PlaceholderPage(const SceneContext& context, const QString& heading, const QString& note, QWidget* parent)
        : QWidget(parent), model_(context.model) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(40, 40, 40, 40);
        auto* card = new KobbinCard(18, this);
        card->setObjectName(QStringLiteral("placeholder.card"));
        card->setMaximumWidth(460);
        auto* layout = card->contentLayout();
        title_ = new QLabel(heading, card);
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(AppFonts::font(17, QFont::Bold, AppFonts::Design::rounded));
        status_ = new WrappedLabel(QString(), card);
        status_->setObjectName(QStringLiteral("placeholder.status"));
        status_->setFont(TextStyle::body());
        progress_ = new WrappedLabel(QString(), card);
        progress_->setObjectName(QStringLiteral("placeholder.progress"));
        progress_->setFont(TextStyle::caption());
        note_ = new WrappedLabel(note, card);
        note_->setFont(TextStyle::caption());
        layout->addWidget(title_);
        layout->addWidget(status_);
        layout->addWidget(progress_);
        layout->addWidget(note_);
        outer->addWidget(card, 0, Qt::AlignCenter);

        QObject::connect(&model_, &AppModel::fieldChanged, this, [this] { refresh(); });
        QObject::connect(&context.theme, &ThemeController::changed, this, [this] { applyLook(); });
        applyLook();
        refresh();
    }

private:
    void refresh() {
        const TrayPanelState state = TrayPanelPresenter::present(model_);
        status_->setText(state.statusLine);
        progress_->setText(state.progressText.value_or(QString()));
        progress_->setVisible(state.progressText.has_value());
    }

    void applyLook() {
        const Look look = currentLook();
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, look.color(PaletteColor::ink));
        title_->setPalette(p);
        status_->setColor(look.color(PaletteColor::ink));
        progress_->setColor(look.color(PaletteColor::ink, 0.64));
        note_->setColor(look.color(PaletteColor::ink, 0.45));
        update();
    }

    AppModel& model_;
    QLabel* title_;
    WrappedLabel* status_;
    WrappedLabel* progress_;
    WrappedLabel* note_;
};

}  // namespace

QWidget* makeMainWindowContent(const SceneContext& context, QWidget* parent) {
    return new SweepView(context, PageFactories::standard(), parent);
}

QWidget* makeSettingsContent(const SceneContext& context, QWidget* parent) {
    return new PlaceholderPage(context, QStringLiteral("Settings"),
                               QStringLiteral("The settings of this window are still being built."), parent);
}

}  // namespace varneth
