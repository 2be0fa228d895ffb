/*
 * Builds a print job from the heading, the font and the text split at each newline, and prints it
 * with document layout.
 */
#include "ui/dialogs/PrintText.h"

#include "ui/platform/Printing.h"

void PrintText(QWidget* parent, const QString& heading, const QString& text, const QFont& font)
{
    TPrintJob job;
    job.Heading = heading;
    job.Lines = text.split(QLatin1Char('\n'));
    job.Font = font;
    job.Layout = TPrintJob::plDocument;
    PrintJob(parent, job);
}
