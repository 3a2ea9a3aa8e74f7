#pragma once

#include <QString>
#include <QWidget>

class QSvgRenderer;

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString assetName_;
    QSvgRenderer* renderer_;
};

}  // namespace varneth
