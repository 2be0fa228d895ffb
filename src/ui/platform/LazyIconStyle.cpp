#include "ui/platform/LazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// Stands for a standard icon until something needs its pixels or its sizes; then asks the style.
class TLazyStandardIcon : public QIconEngine
{
public:
    TLazyStandardIcon(const QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                      const QWidget* widget)
        : FStyle(const_cast<QStyle*>(style)), FWhich(which), FWidget(const_cast<QWidget*>(widget))
    {
        // What the styles read of it (the direction, the state) is in the common part.
        if (option) {
            FOption = *option;
            FHasOption = true;
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Real().availableSizes(mode, state);
    }
    QString iconName() override { return Real().name(); }
    // Asked while laying out a widget that may never be shown: the style has these icons.
    bool isNull() override { return FMade && FIcon.isNull(); }
    QString key() const override { return QStringLiteral("TLazyStandardIcon"); }
    QIconEngine* clone() const override
    {
        auto* copy = new TLazyStandardIcon(FStyle, FWhich, FHasOption ? &FOption : nullptr, FWidget);
        copy->FIcon = FIcon;
        copy->FMade = FMade;
        return copy;
    }

private:
    const QIcon& Real()
    {
        if (!FMade) {
            FMade = true;
            // The widget only chooses between variants (right-to-left); it may be gone by now.
            if (FStyle)
                FIcon = FStyle->standardIcon(FWhich, FHasOption ? &FOption : nullptr, FWidget);
        }
        return FIcon;
    }

    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    QStyleOption FOption;
    bool FHasOption = false;
    QPointer<QWidget> FWidget;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

TLazyIconStyle::TLazyIconStyle(QStyle* base) : QProxyStyle(base)
{
}

QIcon TLazyIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    return QIcon(new TLazyStandardIcon(baseStyle(), standardIcon, option, widget));
}

void UseLazyStandardIcons()
{
    // The same style the application chose (by platform or by -style), behind the proxy.
    QApplication::setStyle(new TLazyIconStyle(QStyleFactory::create(QApplication::style()->name())));
}
