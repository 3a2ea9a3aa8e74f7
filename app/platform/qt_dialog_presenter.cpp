#include "platform/qt_dialog_presenter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace varneth {

namespace {

constexpr int kMinimumWidth = 440;

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A destructive button is reached by its mnemonic too: the first letter of
// its title no other button's title starts with (none when every letter is taken).
std::vector<QChar> destructiveMnemonics(const std::vector<DialogRequest::Button>& buttons) {
    std::vector<QChar> mnemonics(buttons.size());
    QString taken;
    for (const DialogRequest::Button& button : buttons)
        if (button.role != DialogRequest::Role::destructive && !button.text.isEmpty())
            taken += button.text.front().toLower();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].role != DialogRequest::Role::destructive) continue;
        for (const QChar letter : buttons[i].text)
            if (letter.isLetter() && !taken.contains(letter.toLower())) {
                mnemonics[i] = letter;
                taken += letter.toLower();
                break;
            }
    }
    return mnemonics;
}

}  // namespace

void QtDialogPresenter::present(const DialogRequest& request, std::function<void(int buttonIndex)> done) {
    QWidget* window = QApplication::activeWindow();
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(request.title);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(10);
    QLabel* title = plainLabel(request.title, dialog);
    title->setObjectName(QStringLiteral("dialog.title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    if (!request.message.isEmpty()) {
        QLabel* message = plainLabel(request.message, dialog);
        message->setObjectName(QStringLiteral("dialog.message"));
        layout->addWidget(message);
    }
    if (!request.informativeText.isEmpty()) {
        QLabel* informative = plainLabel(request.informativeText, dialog);
        informative->setObjectName(QStringLiteral("dialog.informativeText"));
        layout->addWidget(informative);
    }
    layout->addSpacing(6);

    // The answer is given once, whichever way the dialog ends.
    auto answer = std::make_shared<int>(-1);
    int cancelIndex = -1;
    QPushButton* defaultButton = nullptr;
    QPushButton* cancelButton = nullptr;
    bool destructive = false;
    const std::vector<QChar> mnemonics = destructiveMnemonics(request.buttons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        const DialogRequest::Button& spec = request.buttons[i];
        QString text = spec.text;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (!mnemonics[i].isNull()) text.insert(text.indexOf(mnemonics[i]), QLatin1Char('&'));
        auto* button = new QPushButton(text, dialog);
        button->setObjectName(QStringLiteral("dialog.button.%1").arg(i));
        // Room between the title and the focus ring inside the button's edge.
        button->setMinimumWidth(button->sizeHint().width() + 12);
        button->setAutoDefault(false);
        if (spec.role == DialogRequest::Role::cancel && cancelIndex < 0) {
            cancelIndex = int(i);
            cancelButton = button;
        }
        if (spec.role == DialogRequest::Role::accept && !defaultButton) {
            button->setDefault(true);
            defaultButton = button;
        }
        if (spec.role == DialogRequest::Role::destructive) {
            destructive = true;
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::BrightText));
            button->setPalette(palette);
        }
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer, i] {
            *answer = int(i);
            dialog->done(QDialog::Accepted);
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Wide enough that a sentence of a message keeps to one line where it can.
    dialog->setMinimumWidth(kMinimumWidth);
    // As tall as its text at that width: the height of its hint is that of
    // the wrapped labels' narrower guess, whose surplus stood around a
    // one-line title.
    dialog->ensurePolished();
    const int width = std::max(kMinimumWidth, dialog->sizeHint().width());
    dialog->resize(width, layout->totalHeightForWidth(width));

    // The keyboard starts on the default button; where the dialog confirms
    // something destructive and has none, on Cancel, ringed whatever opened
    // it, so a stray Return or Space never confirms unseen.
    const bool ringCancel = destructive && !defaultButton;
    if (QPushButton* first = defaultButton ? defaultButton : ringCancel ? cancelButton : nullptr)
        first->setFocus(Qt::OtherFocusReason);

    ++*open_;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [open = open_, answer, cancelIndex, done = std::move(done)](int result) {
                         --*open;
                         // Escape and the window's close button reject: that is the cancel button.
                         const int index = result == QDialog::Rejected ? cancelIndex : *answer;
                         if (done) done(index);
                     });
    dialog->open();
    // Showing the window clears the mark, so it is set once shown.
    if (ringCancel) dialog->setAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace varneth
