#include "ui/PlainOutputView.h"

#include "app/PlainOutput.h"
#include "settings/ColourScheme.h"
#include "settings/TextUtils.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QColor ToColor(uint32_t colour, const QPalette& palette)
{
    if (IsSystemColour(colour))
        return colour == clSysWindow ? palette.color(QPalette::Base) : palette.color(QPalette::Text);
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

TPlainOutputView::TPlainOutputView(TPlainOutput* output, QWidget* parent) : QPlainTextEdit(parent), FOutput(output)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setMaximumBlockCount(output->MaxBuffer);
    for (size_t i = 0; i < output->Items().size(); ++i)
        AppendLine(int(i));
    connect(output, &TPlainOutput::LineAdded, this, &TPlainOutputView::AppendLast);
    connect(output, &TPlainOutput::Cleared, this, &QPlainTextEdit::clear);
}

void TPlainOutputView::AppendLast()
{
    AppendLine(int(FOutput->Items().size()) - 1);
}

void TPlainOutputView::AppendLine(int index)
{
    if (index < 0)
        return;
    const TPlainOutput::TLine& line = FOutput->Items()[size_t(index)];
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat format;
    if (FOutput->TimeStamps) {
        format.setForeground(ToColor(ColourOf(clTimestamp), palette()));
        cursor.insertText(QDateTime::fromMSecsSinceEpoch(line.Time).toString(QStringLiteral("[hh:mm] ")), format);
    }
    format.setForeground(ToColor(line.Colour, palette()));
    cursor.insertText(QString::fromUtf8(StripAttrs(line.Text)), format);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
