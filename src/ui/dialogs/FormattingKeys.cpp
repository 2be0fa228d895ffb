/*
 * Turns Ctrl+letter keys into the one-character formatting codes of chat text, for single-line
 * dialog fields and for the alias and popup text editors. Both paths use one key table, kCodes.
 * For QLineEdit fields, an event filter is installed that asks TInputLine which code a letter
 * types. For QPlainTextEdit, InsertFormattingKey looks the key up in kCodes itself. Ctrl+E opens
 * the colour dialog and inserts byte 4 plus six hex digits. TCodeTextEdit paints each code found
 * in kCodes as a grey cell with its letter, over the empty box the font shows.
 */
#include "ui/dialogs/FormattingKeys.h"

#include "platform/Dialogs.h"
#include "windows/InputLine.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace {

// The Ctrl keys and the codes they type; byte 4 (Ctrl+E) comes with a picked colour. The plain
// code 15 has no key here (it is read in files), only its letter.
const struct
{
    // Looked up both ways: by Qt key when a key is typed, and by code when a badge is painted; Key
    // 0 marks a code that only gets a badge.
    int Key;
    char16_t Code;
    char Letter;
} kCodes[] = {{Qt::Key_B, 2, 'B'},  {Qt::Key_K, 3, 'K'},  {Qt::Key_E, 4, 'E'},  {Qt::Key_I, 12, 'I'},
              {0, 15, 'O'},         {Qt::Key_F, 17, 'F'}, {Qt::Key_S, 18, 'S'}, {Qt::Key_N, 22, 'N'},
              {Qt::Key_W, 23, 'W'}, {Qt::Key_U, 31, 'U'}};

// Ctrl with a letter and nothing else: the letter, else 0.
char CtrlLetter(const QKeyEvent* event)
{
    // Meta must be off here too, and only A to Z count; Ctrl+Shift+B or Ctrl+1 gives 0.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) !=
            Qt::ControlModifier ||
        event->key() < Qt::Key_A || event->key() > Qt::Key_Z)
        return 0;
    // Qt::Key_A to Key_Z are consecutive, so Key_K gives 'A' + 10 = 'K'.
    return char('A' + (event->key() - Qt::Key_A));
}

// Parented to the field it watches, so it is deleted with that field.
class TLineFormattingKeys : public QObject
{
public:
    explicit TLineFormattingKeys(QLineEdit* edit) : QObject(edit), FEdit(edit) {}

protected:
    // Handles only key presses and shortcut overrides of its own field; every other event goes to
    // the default handler.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FEdit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return QObject::eventFilter(watched, event);
        const char letter = CtrlLetter(static_cast<QKeyEvent*>(event));
        const char code = TInputLine::CodeForCtrlKey(letter);
        // Passes on a letter that neither types a code nor is a colour key for TInputLine.
        if (!letter || (!code && !TInputLine::IsColourKey(letter)))
            return QObject::eventFilter(watched, event);
        // These keys are the field's, not a shortcut of the window.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // A colour key other than E is swallowed here without inserting anything.
        if (code) {
            FEdit->insert(QString(QChar(code)));
        } else if (letter == 'E') {
            // A cancelled dialog gives no value, so nothing is inserted.
            if (const std::optional<uint32_t> picked = Dialogs().PickColour(0))
                FEdit->insert(HexColourCode(*picked));
        }
        return true;
    }

private:
    QLineEdit* FEdit;
};

} // namespace

void AcceptFormattingKeys(QLineEdit* edit)
{
    edit->installEventFilter(new TLineFormattingKeys(edit));
}

// Unlike the field filter, Meta is not checked here, and the table is searched directly rather
// than through TInputLine.
bool InsertFormattingKey(QPlainTextEdit* editor, const QKeyEvent* event)
{
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) != Qt::ControlModifier)
        return false;
    // Checked before the table, because the table entry for E would insert a bare byte 4 without a
    // colour.
    if (event->key() == Qt::Key_E) {
        InsertPickedColour(editor);
        return true;
    }
    for (const auto& c : kCodes)
        if (c.Key == event->key()) {
            editor->insertPlainText(QString(QChar(c.Code)));
            return true;
        }
    return false;
}

// Linear search of kCodes; any code not in the table gives a null QChar, which the painter skips.
QChar FormattingBadge(char16_t code)
{
    for (const auto& c : kCodes)
        if (c.Code == code)
            return QLatin1Char(c.Letter);
    return {};
}

void TCodeTextEdit::paintEvent(QPaintEvent* event)
{
    // The base paint runs first so the badges are drawn over the text and the font's empty boxes.
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    QFont small = font();
    small.setBold(true);
    // pointSizeF is -1 when the font is sized in pixels; the 80% shrink is then skipped.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    painter.setPen(Qt::white);
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // Blocks run top to bottom, so the first one starting below the repaint area ends the
        // loop.
        if (blockBoundingGeometry(block).translated(contentOffset()).top() > event->rect().bottom())
            break;
        const QString text = block.text();
        for (int i = 0; i < text.size(); ++i) {
            const QChar badge = FormattingBadge(text[i].unicode());
            if (badge.isNull())
                continue;
            // The cell spans from the caret before the character to the caret after it, e.g. x 40
            // to x 48 gives a cell 8 pixels wide.
            QTextCursor at(block);
            at.setPosition(block.position() + i);
            const QRect left = cursorRect(at);
            at.setPosition(block.position() + i + 1);
            const QRect right = cursorRect(at);
            // A code at the end of a wrapped line has no cell of its own to paint.
            if (right.top() != left.top() || right.left() <= left.left())
                continue;
            const QRect cell(left.left(), left.top(), right.left() - left.left(), left.height());
            painter.fillRect(cell, QColor(96, 96, 96));
            painter.drawText(cell, Qt::AlignCenter, QString(badge));
        }
    }
}

// For 0x00336699 the bytes go out low first, RR=99, GG=66, BB=33, giving byte 4 then "996633";
// uppercasing touches only the hex digits.
QString HexColourCode(uint32_t colour)
{
    return QChar(4) + QStringLiteral("%1%2%3")
                          .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
                          .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                          .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                          .toUpper();
}

// The same colour insert as Ctrl+E in InsertFormattingKey, also usable by callers without a key
// event.
void InsertPickedColour(QPlainTextEdit* editor)
{
    if (const std::optional<uint32_t> picked = Dialogs().PickColour(0))
        editor->insertPlainText(HexColourCode(*picked));
}
