/*
 * Keeps a picture for the child-window area and paints it over the area's own background, after
 * the base class has drawn. SetPicture stores both the image and a pixmap made from it, so
 * painting never has to convert. An empty image means nothing extra is drawn.
 */
#include "ui/frame/BackgroundArea.h"

#include <QImageReader>
#include <QPainter>

TBackgroundArea::TBackgroundArea(QWidget* parent) : QMdiArea(parent)
{
    setBackground(palette().brush(QPalette::Dark));
}

bool TBackgroundArea::LoadPicture(const QString& file, int mode)
{
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    SetPicture(picture, mode);
    return !picture.isNull();
}

void TBackgroundArea::SetPicture(const QImage& picture, int mode)
{
    FPicture = picture;
    FPixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    // Any mode outside 0..2 falls back to tiling, so a mode of 7 becomes bmTile.
    FMode = mode < bmCentre || mode > bmStretch ? bmTile : mode;
    viewport()->update();
}

void TBackgroundArea::paintEvent(QPaintEvent* event)
{
    QMdiArea::paintEvent(event);
    if (FPixmap.isNull())
        return;
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    switch (FMode) {
    case bmCentre:
        // A picture larger than the viewport gets negative offsets, so its middle stays centred
        // and the edges are cut off.
        p.drawPixmap((area.width() - FPixmap.width()) / 2, (area.height() - FPixmap.height()) / 2, FPixmap);
        break;
    case bmTile:
        p.drawTiledPixmap(area, FPixmap);
        break;
    case bmStretch:
        p.drawPixmap(area, FPixmap);
        break;
    }
}
