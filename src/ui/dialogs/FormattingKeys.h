#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstdint>

class QKeyEvent;
class QLineEdit;

// The Ctrl keys the alias and popup editors turn into formatting codes: Ctrl+B bold (2),
// Ctrl+K colour (3), Ctrl+I 12, Ctrl+F fixed font (17), Ctrl+S symbol font (18), Ctrl+N
// italics (22), Ctrl+W 23, Ctrl+U underline (31), and Ctrl+E a colour picked in the colour
// dialog as byte 4 and six hex digits red-green-blue.
// True when the key was one of them (the code, if any, is inserted at the caret).
bool InsertFormattingKey(QPlainTextEdit* editor, const QKeyEvent* event);
// Byte 4 followed by the colour (0x00BBGGRR) as RRGGBB.
QString HexColourCode(uint32_t colour);
// Asks for a colour and inserts its code; nothing when cancelled.
void InsertPickedColour(QPlainTextEdit* editor);

// The single-line fields of dialogs (a topic, a real name) take the input line's Ctrl keys: each
// formatting code at the caret, and Ctrl+E a colour from the colour dialog (Ctrl+M, which the
// input line also takes for it, does nothing here). Tab still moves to the next field.
void AcceptFormattingKeys(QLineEdit* edit);

// The letter a formatting code is shown with in the editors: the key that types it with Ctrl
// (E for byte 4, O for the plain code 15); a null character for any other.
QChar FormattingBadge(char16_t code);

// The text editor of the alias and popup editors. The font has no picture for the formatting
// codes, only an empty box: each is painted over as its letter, white on grey.
class TCodeTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};
