/*
 * Opens a self-deleting QFileDialog for a folder, or for a file when the request allows files, and
 * hands the first chosen path to the completion when the dialog closes. The request sets its
 * title, accept label and starting folder, and in the widget dialog a message label.
 */
#include "platform/qt_folder_picker.h"

#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace varneth {

void QtFolderPicker::pickFolder(const FolderPickerRequest& request, Completion done) {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("folderPicker"));
    const bool widget = dialog_ == Dialog::widget;
    // The widget dialog keeps the title Varneth and shows the message as a label instead; the
    // native one takes the message as its title.
    dialog->setWindowTitle(widget || request.message.isEmpty() ? QStringLiteral("Varneth") : request.message);
    // Qt's own dialog can show the message with the folders.
    dialog->setOption(QFileDialog::DontUseNativeDialog, widget);
    dialog->setFileMode(request.canChooseFiles ? QFileDialog::ExistingFile : QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, !request.canChooseFiles);
    if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
    if (request.directoryURL) dialog->setDirectory(QString::fromStdString(request.directoryURL->path()));
    if (widget && !request.message.isEmpty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* label = new QLabel(request.message, dialog);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setObjectName(QStringLiteral("folderPicker.message"));
            // Qt's grid has no room above; the message goes under the buttons.
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // With no active window the dialog has no parent, so it blocks the whole application instead
    // of one window.
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);

    auto completion = std::make_shared<Completion>(std::move(done));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
        std::optional<tessik::FileUrl> folder;
        if (result == QDialog::Accepted) {
            const QStringList chosen = dialog->selectedFiles();
            if (!chosen.isEmpty() && !chosen.first().isEmpty())
                folder = tessik::FileUrl::fromPath(chosen.first().toStdString());
        }
        // The exchange empties the completion so it runs once; a rejected dialog or an empty
        // selection passes nullopt.
        if (*completion) std::exchange(*completion, {})(std::move(folder));
    });
    dialog->open();
}

}  // namespace varneth
