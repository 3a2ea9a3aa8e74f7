#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QWidget>

namespace varneth {

// One of our pictures (the mascot, the walkthrough's), scaled to fit the frame
// with its aspect ratio kept and centred.
class ArtView : public QWidget {
    Q_OBJECT
public:
    explicit ArtView(const QString& assetName, QWidget* parent = nullptr);
    ~ArtView() override;

    // "KobbinHero" -> ":/varneth/art/kobbin_hero.svg".
    static QString resourcePath(const QString& assetName);

    QString assetName() const { return assetName_; }
    void setAssetName(const QString& assetName);

    QSize sizeHint() const override;
    // Whether what a paint shows now is the picture for the view's size and
    // pixel ratio (true when there is nothing to show).
    bool pictureIsCurrent() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The picture at the view's size and pixel ratio, drawn on a worker from
    // the moment the view has its size (before its first paint, while the
    // rest of the window is painted) and kept for later paints. A paint never
    // waits for it: the view shows it when it arrives.
    void startPicture();
    void takePicture();
    QString pictureKey() const;

    QString assetName_;
    QSize pictureSize_;  // empty: no picture
    QString pictureKey_;  // of the picture asked for last
    QFuture<QImage> picture_;
    QFutureWatcher<QImage> watcher_;
    QImage shown_;  // the last picture that arrived
    QString shownKey_;
};

}  // namespace varneth
