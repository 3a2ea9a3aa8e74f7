#include "shell/widget_map.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace varneth {

namespace {

class WidgetMapWriter : public QObject {
public:
    WidgetMapWriter(QString path, QApplication& application) : QObject(&application), path_(std::move(path)) {
        timer_.setSingleShot(true);
        timer_.setInterval(150);
        connect(&timer_, &QTimer::timeout, this, &WidgetMapWriter::write);
        application.installEventFilter(this);
        connect(&application, &QApplication::focusChanged, this, [this] { timer_.start(); });
        // A list's current row moves without any of the events above.
        poll_.setInterval(250);
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (focusLine() != written_) timer_.start();
        });
        poll_.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ZOrderChange:
                if (watched->isWidgetType()) timer_.start();
                break;
            default: break;
        }
        return false;
    }

private:
    // Children that are windows of their own come with the top-level list.
    static void add(QWidget* widget, QRect clip, QByteArray& lines) {
        const QRect rect = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) & clip;
        if (rect.isEmpty()) return;
        if (!widget->objectName().isEmpty())
            lines += widget->objectName().toUtf8() + '\t' + QByteArray::number(rect.x()) + '\t' +
                     QByteArray::number(rect.y()) + '\t' + QByteArray::number(rect.width()) + '\t' +
                     QByteArray::number(rect.height()) + '\n';
        for (QObject* object : widget->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisible()) add(child, rect, lines);
        }
    }

    static QByteArray focusLine() {
        QByteArray line;
        if (QWidget* focus = QApplication::focusWidget()) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(focus)) text = button->text();
            // A control that draws its own label (a realm's row) is told by its accessible name.
            if (text.isEmpty()) text = focus->accessibleName();
            // A list or table: the text of its current row, so a journey can tell which row it is.
            if (auto* view = qobject_cast<QAbstractItemView*>(focus))
                text = view->currentIndex().isValid() ? view->currentIndex().data(Qt::DisplayRole).toString()
                                                      : QStringLiteral("(no current row)");
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            line = "(focus)\t" + focus->objectName().toUtf8() + '\t' + focus->metaObject()->className() + '\t' +
                   text.toUtf8() + '\n';
            if (auto* view = qobject_cast<QAbstractItemView*>(focus)) line += currentRowLine(*view);
        }
        return line;
    }

    // Where a list's current row is on the screen, so a journey can tell
    // whether the person sees it: the part its parents show, then the row's
    // whole height.
    static QByteArray currentRowLine(QAbstractItemView& view) {
        if (!view.currentIndex().isValid()) return {};
        const QRect row = view.visualRect(view.currentIndex());
        QRect shown(view.viewport()->mapToGlobal(row.topLeft()), row.size());
        for (QWidget* up = view.viewport(); up && shown.isValid(); up = up->parentWidget()) {
            shown &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
            if (up->isWindow()) break;
        }
        if (!shown.isValid()) shown = QRect();
        return "(current)\t" + QByteArray::number(shown.x()) + '\t' + QByteArray::number(shown.y()) + '\t' +
               QByteArray::number(shown.width()) + '\t' + QByteArray::number(shown.height()) + '\t' +
               QByteArray::number(row.height()) + '\n';
    }

    void write() {
        QByteArray lines = focusLine();
        written_ = lines;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) add(window, QRect(window->mapToGlobal(QPoint(0, 0)), window->size()), lines);
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(lines);
        file.commit();
    }

    QString path_;
    QTimer timer_;
    QTimer poll_;
    QByteArray written_;
};

}  // namespace

void writeWidgetMapIfAsked(QApplication& application) {
    const QString path = qEnvironmentVariable("VARNETH_WIDGET_MAP");
    if (!path.isEmpty()) new WidgetMapWriter(path, application);
}

}  // namespace varneth
