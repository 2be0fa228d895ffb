#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, except that its standard icons (the menu bar's
// overflow arrow, a dock's close and float buttons, the message box images) are read from their
// image files when first painted, not when a widget is built. Reading an image file loads every
// image format plug-in (GIF, ICO, JPEG and their libraries) to ask whether it claims the file, so
// a start that paints none of these icons maps none of those libraries.
class TLazyIconStyle : public QProxyStyle
{
public:
    // Takes base (the style the application would have used; null: the platform's default).
    explicit TLazyIconStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes the application's style a lazy-icon proxy of the style it has; called once, after the
// application object exists and before the first widget.
void UseLazyStandardIcons();
