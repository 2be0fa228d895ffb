/*
 * A plain text editor that mirrors a TInputLine model in both directions. PushText sends the
 * editor's text and caret to the model on each edit or caret move. PullText writes the model's
 * text back when the model emits TextChanged, and FPulling stops that write from echoing back as a
 * push. Enter and Tab, and in single-line mode Up, Down, Page Up and Page Down, are swallowed on
 * press; Enter, Tab, Up, Down, Page Up and Page Down are handed to the model's KeyUp on release. A
 * spelling highlighter marks the document, and the context menu gains suggestions when a right
 * click lands on a marked word.
 */
#include "ui/views/InputLineWidget.h"

#include "platform/SpellChecker.h"
#include "ui/views/SpellHighlighter.h"

#include "output/DisplayText.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/InputLine.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Folds the Qt modifiers into the model's own shift-state bits, the form KeyUp takes.
int ShiftOf(Qt::KeyboardModifiers mods)
{
    int shift = 0;
    if (mods & Qt::ShiftModifier)
        shift |= TInputLine::ssShift;
    if (mods & Qt::AltModifier)
        shift |= TInputLine::ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= TInputLine::ssCtrl;
    return shift;
}

// Only the keys the model handles on release get their own value; every other key is ikOther and
// passes through to the editor.
TInputLine::TKey KeyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TInputLine::ikEnter;
    case Qt::Key_Tab: return TInputLine::ikTab;
    case Qt::Key_Up: return TInputLine::ikUp;
    case Qt::Key_Down: return TInputLine::ikDown;
    case Qt::Key_PageUp: return TInputLine::ikPageUp;
    case Qt::Key_PageDown: return TInputLine::ikPageDown;
    default: return TInputLine::ikOther;
    }
}

// A pasted or typed text as the input keeps it: lines decoded one by one, like the output.
QString Decoded(const std::string& text)
{
    QString result;
    size_t pos = 0;
    // The <= test lets a trailing newline yield a final empty line and lets an empty text yield
    // one empty line. Example: "a\r\nb\n" decodes as "a", "b" and "" joined by newlines, with the
    // carriage return dropped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (pos)
            result += QLatin1Char('\n');
        result += DecodeDisplayText(line);
        pos = end + 1;
    }
    return result;
}

} // namespace

TInputLineWidget::TInputLineWidget(TInputLine* model, QWidget* parent) : QPlainTextEdit(parent), FModel(model)
{
    setObjectName(QStringLiteral("Input"));
    // Tab must reach the key handlers instead of moving focus.
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(3);
    CreateMenu();
    FSpelling = new TSpellHighlighter(document());
    // Caret moves are pushed as well as edits, so the model always holds the caret along with the
    // text.
    connect(this, &QPlainTextEdit::textChanged, this, &TInputLineWidget::PushText);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TInputLineWidget::PushText);
    connect(model, &TInputLine::TextChanged, this, &TInputLineWidget::PullText);
    connect(model, &TInputLine::MultiLineChanged, this, &TInputLineWidget::UpdateHeight);
    // Shows whatever the model already holds and sizes the widget for its current mode.
    PullText();
    UpdateHeight();
}

void TInputLineWidget::CreateMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("InputPop"));
    FMenu->addAction(QStringLiteral("Undo"), this, &QPlainTextEdit::undo);
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Cut"), this, &QPlainTextEdit::cut);
    FMenu->addAction(QStringLiteral("Copy"), this, &QPlainTextEdit::copy);
    FMenu->addAction(QStringLiteral("Paste"), this, &QPlainTextEdit::paste);
    FMenu->addAction(QStringLiteral("Delete"), this, [this] {
        if (FModel)
            FModel->Delete();
    });
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Select All"), this, &QPlainTextEdit::selectAll);
    FMenu->addSeparator();
    FMenu->addAction(QStringLiteral("Color Picker..."), this, [this] {
        if (FModel)
            FModel->ColorPicker();
    });
    QAction* multi = FMenu->addAction(QStringLiteral("Multi-line Edit"));
    multi->setObjectName(QStringLiteral("mnuMultiLine"));
    multi->setCheckable(true);
    connect(multi, &QAction::triggered, this, [this](bool on) {
        if (FModel)
            FModel->SetMultiLine(on);
    });
    // The check mark and the enabled state of Undo are read fresh each time the menu opens; Undo
    // is the first action added above.
    connect(FMenu, &QMenu::aboutToShow, this, [this, multi] {
        multi->setChecked(FModel && FModel->MultiLine());
        const QList<QAction*> items = FMenu->actions();
        items[0]->setEnabled(document()->isUndoAvailable());
    });
}

void TInputLineWidget::PushText()
{
    // Skipped while PullText is writing; otherwise the model would be sent its own text back in
    // the middle of the update.
    if (FPulling || !FModel)
        return;
    const QString text = toPlainText();
    const int caret = textCursor().position();
    // The caret goes to the model as a UTF-8 byte offset: with the text "éx" and the caret after
    // "é", character position 1 becomes byte offset 2.
    FModel->SetText(text.toStdString(), size_t(text.left(caret).toUtf8().size()));
}

void TInputLineWidget::PullText()
{
    if (!FModel)
        return;
    FPulling = true;
    const std::string& text = FModel->Text();
    // The model text is decoded before the comparison, so the editor is rewritten only when the
    // shown text really differs.
    const QString shown = Decoded(text);
    if (shown != toPlainText()) {
        // Through a cursor, so Undo can bring the old text back.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.insertText(shown);
    }
    QTextCursor caret = textCursor();
    // Turns the model's byte caret back into a character position by decoding the text up to the
    // caret and taking its length.
    caret.setPosition(int(Decoded(text.substr(0, FModel->Caret())).size()));
    setTextCursor(caret);
    ensureCursorVisible();
    FPulling = false;
}

void TInputLineWidget::SetHeightAdjust(int pixels)
{
    FHeightAdjust = pixels;
    UpdateHeight();
}

void TInputLineWidget::UpdateHeight()
{
    const bool multi = FModel && FModel->MultiLine();
    const int line = fontMetrics().height();
    setLineWrapMode(multi ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(multi ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Single-line mode is one font line plus 10 pixels plus the adjustment; multi-line mode is
    // five lines. Example: with a 16-pixel line and no adjustment, the height is 26 or 90 pixels.
    setFixedHeight((multi ? line * 5 : line) + 10 + FHeightAdjust);
}

void TInputLineWidget::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // A new font changes the line height, so the fixed height is recomputed.
    if (event->type() == QEvent::FontChange)
        UpdateHeight();
}

bool TInputLineWidget::focusNextPrevChild(bool)
{
    // Tab completes; it never leaves the input line.
    return false;
}

void TInputLineWidget::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = event->key();
    if (!FModel) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Ctrl with a letter, without Alt, first inserts the model's control code for that letter if
    // it has one; otherwise a colour key opens the colour picker. Ctrl+J is swallowed outright.
    if (ctrl && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char letter = char('A' + (key - Qt::Key_A));
        if (const char code = TInputLine::CodeForCtrlKey(letter)) {
            insertPlainText(QString(QChar(code)));
            return;
        }
        if (TInputLine::IsColourKey(letter)) {
            FModel->ColorPicker();
            return;
        }
        if (letter == 'J')
            return;
    }
    switch (KeyOf(key)) {
    case TInputLine::ikEnter:
    case TInputLine::ikTab:
        // Acted on when released; no character.
        return;
    case TInputLine::ikPageUp:
    case TInputLine::ikPageDown:
        // In single-line mode the page keys do nothing; in multi-line mode they go to the editor.
        if (!FModel->MultiLine())
            return;
        break;
    case TInputLine::ikUp:
    case TInputLine::ikDown:
        // With one line and some history, bare Up and Down are left to the model on release; with
        // Ctrl or Alt held, or with no history, they go to the editor.
        if (!FModel->MultiLine() && !FModel->History().empty() && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
            return;
        break;
    default:
        break;
    }
    // Ctrl+Backspace and Shift+Tab (Backtab) are dropped here instead of reaching the editor.
    if (ctrl && key == Qt::Key_Backspace)
        return;
    if (key == Qt::Key_Backtab)
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void TInputLineWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Acting on release means once per press, however long the key is held.
    if (event->isAutoRepeat() || !FModel) {
        QPlainTextEdit::keyReleaseEvent(event);
        return;
    }
    const TInputLine::TKey key = KeyOf(event->key());
    if (key == TInputLine::ikOther) {
        QPlainTextEdit::keyReleaseEvent(event);
        return;
    }
    // The editor's text is pushed first, so KeyUp acts on exactly what is shown; if the model does
    // not take the key, the release goes on to the editor.
    PushText();
    if (!FModel->KeyUp(key, ShiftOf(event->modifiers())))
        QPlainTextEdit::keyReleaseEvent(event);
}

void TInputLineWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is chosen for the text position under the mouse, not for the caret.
    MenuAt(cursorForPosition(event->pos()).position())->exec(event->globalPos());
}

QMenu* TInputLineWidget::MenuAt(int position)
{
    // With spelling off, the plain menu is always used.
    if (!FSpelling->Enabled())
        return FMenu;
    // Marks wait for a pause in typing; a right click does not wait.
    FSpelling->CheckNow();
    const TSpellHighlighter::TSpan* span = FSpelling->MisspeltAt(position);
    if (!span)
        return FMenu;
    // A new spelling menu is built for each click and the previous one is deleted; its lower part
    // adds the same action objects the plain menu holds.
    delete FSpellMenu;
    FSpellMenu = new QMenu(this);
    FSpellMenu->setObjectName(QStringLiteral("SpellPop"));
    const int start = span->Start;
    const int length = span->Length;
    const QString word = toPlainText().mid(start, length);
    // Replaces exactly the marked span, by its start and length, through a cursor so that Undo can
    // restore the word.
    auto replace = [this, start, length](const QString& with) {
        QTextCursor cursor(document());
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.insertText(with);
    };
    const std::vector<std::string> suggestions = TSpellChecker::Instance().Suggest(word.toStdString());
    for (const std::string& s : suggestions) {
        const QString with = QString::fromStdString(s);
        FSpellMenu->addAction(with, this, [replace, with] { replace(with); });
    }
    if (suggestions.empty())
        FSpellMenu->addAction(QStringLiteral("(no suggestions)"))->setEnabled(false);
    FSpellMenu->addSeparator();
    FSpellMenu->addAction(QStringLiteral("Add to dictionary"), this, [this, word] {
        TSpellChecker::Instance().AddToPersonal(word.toStdString());
        // Rechecked at once, so the mark on the added word disappears without waiting for a pause
        // in typing.
        FSpelling->CheckNow();
    })->setObjectName(QStringLiteral("mnuAddToDictionary"));
    FSpellMenu->addSeparator();
    FSpellMenu->addActions(FMenu->actions());
    return FSpellMenu;
}

bool TInputLineWidget::canInsertFromMimeData(const QMimeData* source) const
{
    // Accepts the output's formatted clipboard type in addition to whatever the editor already
    // takes.
    return source->hasFormat(TTextScrollerWidget::FormattedMimeType()) || QPlainTextEdit::canInsertFromMimeData(source);
}

void TInputLineWidget::insertFromMimeData(const QMimeData* source)
{
    // Text copied from an output keeps its colours and styles.
    const QString formatted = TTextScrollerWidget::FormattedMimeType();
    if (source->hasFormat(formatted)) {
        // The formatted data is decoded line by line, the same way as typed text.
        insertPlainText(Decoded(source->data(formatted).toStdString()));
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
