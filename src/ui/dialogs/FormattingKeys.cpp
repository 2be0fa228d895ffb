#include "ui/dialogs/FormattingKeys.h"

#include "platform/Dialogs.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

bool InsertFormattingKey(QPlainTextEdit* editor, const QKeyEvent* event)
{
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) != Qt::ControlModifier)
        return false;
    char code = 0;
    switch (event->key()) {
    case Qt::Key_B: code = 2; break;
    case Qt::Key_K: code = 3; break;
    case Qt::Key_I: code = 12; break;
    case Qt::Key_F: code = 17; break;
    case Qt::Key_S: code = 18; break;
    case Qt::Key_N: code = 22; break;
    case Qt::Key_W: code = 23; break;
    case Qt::Key_U: code = 31; break;
    case Qt::Key_E:
        InsertPickedColour(editor);
        return true;
    default:
        return false;
    }
    editor->insertPlainText(QString(QChar(code)));
    return true;
}

QString HexColourCode(uint32_t colour)
{
    return QChar(4) + QStringLiteral("%1%2%3")
                          .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
                          .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                          .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                          .toUpper();
}

void InsertPickedColour(QPlainTextEdit* editor)
{
    if (const std::optional<uint32_t> picked = Dialogs().PickColour(0))
        editor->insertPlainText(HexColourCode(*picked));
}
