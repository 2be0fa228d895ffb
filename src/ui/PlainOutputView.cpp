/*
 * Shows a TTextScroller's stored lines as read-only coloured text and, on each ScrollChanged,
 * appends only the lines added since the last update. FShown keeps the running total of lines from
 * the last update, and comparing it with the current total finds what is new.
 */
#include "ui/PlainOutputView.h"

#include "output/TextScroller.h"
#include "settings/ColourScheme.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextCursor>

namespace {

QColor ToColor(uint32_t colour, const QPalette& palette)
{
    if (IsSystemColour(colour))
        return colour == clSysWindow ? palette.color(QPalette::Base) : palette.color(QPalette::Text);
    // Colours are packed with red in the low byte: 0x0000FF is pure red.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

TPlainOutputView::TPlainOutputView(TTextScroller* output, QWidget* parent) : QPlainTextEdit(parent), FOutput(output)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (output->MaxBuffer > 0)
        setMaximumBlockCount(output->MaxBuffer);
    // Counting the stored lines as not yet shown makes the first ShowNewLines add all of them.
    // With 100 dropped, 50 counted and 30 stored, FShown is 120, and 30 lines are added.
    FShown = output->Lines().Dropped() + output->Lines().Count() - output->StoredCount();
    ShowNewLines();
    connect(output, &TTextScroller::ScrollChanged, this, &TPlainOutputView::ShowNewLines);
}

void TPlainOutputView::ShowNewLines()
{
    if (FOutput->StoredCount() == 0)
        clear();
    const size_t total = FOutput->Lines().Dropped() + FOutput->Lines().Count();
    // min(FShown, total) keeps the subtraction from wrapping if the total shrinks, and the cap at
    // StoredCount skips lines that are no longer stored.
    const size_t fresh = std::min(total - std::min(FShown, total), FOutput->StoredCount());
    FShown = total;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    for (size_t i = FOutput->StoredCount() - fresh; i < FOutput->StoredCount(); ++i) {
        const TRawLine& line = FOutput->Stored(i);
        if (!document()->isEmpty())
            cursor.insertBlock();
        QTextCharFormat format;
        if (FOutput->TimeStamps()) {
            format.setForeground(ToColor(FOutput->TimestampColor(), palette()));
            cursor.insertText(QDateTime::fromMSecsSinceEpoch(line.Stamp()).toString(QStringLiteral("[hh:mm] ")), format);
        }
        size_t at = 0;
        const std::string_view text = line.Text();
        for (uint32_t p = 0; p < line.PartCount(); ++p) {
            const TPart& part = line.Part(p);
            format.setForeground(ToColor(part.Fg, palette()));
            cursor.insertText(QString::fromUtf8(text.substr(at, part.TextLen)), format);
            at += part.TextLen;
        }
    }
    if (fresh)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
