#pragma once

#include <QImage>
#include <QMdiArea>

// The area that holds the child windows, with an optional picture painted behind them:
// centred, tiled from the top-left corner or stretched.
class TBackgroundArea : public QMdiArea
{
    Q_OBJECT
public:
    enum TMode { bmCentre = 0, bmTile = 1, bmStretch = 2 };

    explicit TBackgroundArea(QWidget* parent = nullptr);

    // Loads the picture (by its content; JPEG, BMP, PNG ...); false leaves no picture.
    bool LoadPicture(const QString& file, int mode);
    void SetPicture(const QImage& picture, int mode);
    const QImage& Picture() const { return FPicture; }
    int Mode() const { return FMode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    QPixmap FPixmap;
    int FMode = bmTile;
};
