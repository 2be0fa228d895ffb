// The print module (libnimbal_print.so): the only code that links Qt Print Support.
#include "ui/platform/Printing.h"

#include <QDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace {

bool PrintOn(QPrinter& printer, const TPrintJob& job)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    p.setFont(QFont(job.Font, &printer));
    const bool document = job.Layout == TPrintJob::plDocument;
    // A centimetre for a document, a millimetre for a transcript.
    const int margin = int(printer.resolution() / (document ? 2.54 : 25.4));
    const int lineHeight = p.fontMetrics().height();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    const int bottom = document ? pageHeight - margin : pageHeight - lineHeight;
    const int firstLine = margin + p.fontMetrics().ascent();
    int y = firstLine;
    if (document) {
        QFont bold = p.font();
        bold.setBold(true);
        p.save();
        p.setFont(bold);
        p.drawText(margin, y, job.Heading);
        p.restore();
        y += lineHeight * 2;
    } else {
        p.drawText(margin, y, job.Heading);
        y += lineHeight * 5;
    }
    for (const QString& line : job.Lines) {
        // A long text goes on over further pages rather than off the bottom edge.
        if (y > bottom) {
            printer.newPage();
            y = firstLine;
        }
        p.drawText(margin, y, line);
        y += lineHeight;
    }
    return p.end() && printer.printerState() != QPrinter::Error;
}

class TQtPrinting : public TPrinting
{
public:
    void PageSetup(QWidget* parent) override
    {
        QPageSetupDialog dialog(&Kept(), parent);
        dialog.exec();
    }

    bool Print(QWidget* parent, const TPrintJob& job) override
    {
        // A document gets a printer of its own, as before the page setup was kept.
        std::unique_ptr<QPrinter> own;
        QPrinter* printer = &Kept();
        if (job.Layout == TPrintJob::plDocument) {
            own = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer = own.get();
        }
        QPrintDialog dialog(printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        return PrintOn(*printer, job);
    }

    bool PrintToFile(const QString& pdf, const TPrintJob& job) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return PrintOn(printer, job);
    }

private:
    QPrinter& Kept()
    {
        if (!FPrinter)
            FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *FPrinter;
    }
    std::unique_ptr<QPrinter> FPrinter;
};

} // namespace

// The print module's entry point (LoadPrinting finds it by name).
extern "C" Q_DECL_EXPORT TPrinting* NimbalCreatePrinting(int version)
{
    return version == PrintModuleVersion ? new TQtPrinting : nullptr;
}
