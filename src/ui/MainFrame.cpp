/*
 * Gives the main window the product name as its title, an empty MDI area as its centre and an 800
 * by 600 size.
 */
#include "ui/MainFrame.h"

#include "Version.h"

#include <QMdiArea>

TMainFrameWidget::TMainFrameWidget(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral(NIMBAL_PRODUCT));
    setCentralWidget(new QMdiArea(this));
    resize(800, 600);
}
