#include "ui/dialogs/PrintText.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

void PrintText(QPrinter& printer, const QString& heading, const QString& text, const QFont& font)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    p.setFont(QFont(font, &printer));
    const int margin = int(printer.resolution() / 2.54); // one centimetre
    const int lineHeight = p.fontMetrics().height();
    const int bottom = printer.pageLayout().paintRectPixels(printer.resolution()).height() - margin;
    int y = margin + p.fontMetrics().ascent();
    QFont bold = p.font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.drawText(margin, y, heading);
    p.restore();
    y += lineHeight * 2;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (y > bottom) {
            printer.newPage();
            y = margin + p.fontMetrics().ascent();
        }
        p.drawText(margin, y, line);
        y += lineHeight;
    }
}

void PrintText(QWidget* parent, const QString& heading, const QString& text, const QFont& font)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted)
        PrintText(printer, heading, text, font);
}
