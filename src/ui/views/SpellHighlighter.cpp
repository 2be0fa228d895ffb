/*
 * Underlines misspelt words in a text document once typing pauses. Each edit clears the old marks
 * and restarts a single-shot timer. When the timer fires, CheckNow splits the plain text into
 * candidate words with Candidates, asks the shared TSpellChecker about each one, keeps the
 * failures as spans of document positions, and rehighlights. highlightBlock then maps those spans
 * onto each block. FChecking makes the handler ignore the document changes that CheckNow's own
 * rehighlight reports.
 */
#include "ui/views/SpellHighlighter.h"

#include "platform/SpellChecker.h"

#include <QTextDocument>

TSpellHighlighter::TSpellHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    FPause.setSingleShot(true);
    FPause.setInterval(PauseMs);
    connect(&FPause, &QTimer::timeout, this, &TSpellHighlighter::CheckNow);
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // A change that neither removes nor adds characters, or one raised while CheckNow
        // rehighlights, keeps the marks and does not restart the pause.
        if (!FEnabled || FChecking || (removed == 0 && added == 0))
            return;
        // The old marks no longer fit the text; new ones come after the pause.
        FMisspelt.clear();
        // Restarting the timer on every edit means the check runs PauseMs (350 ms) after the last
        // edit, not after the first.
        FPause.start();
    });
}

void TSpellHighlighter::SetEnabled(bool on, const std::string& language)
{
    FEnabled = on;
    FLanguage = language;
    FMisspelt.clear();
    // With text present the check waits for the pause. When the check is turned off or the
    // document is empty, FMisspelt is already empty, so rehighlight removes the underlines at
    // once.
    if (on && !document()->isEmpty())
        FPause.start();
    else
        rehighlight();
}

const TSpellHighlighter::TSpan* TSpellHighlighter::MisspeltAt(int position) const
{
    // The end is inclusive, so a caret just after the last letter still finds the word: span {4,5}
    // matches positions 4 through 9.
    for (const TSpan& s : FMisspelt)
        if (position >= s.Start && position <= s.Start + s.Length)
            return &s;
    return nullptr;
}

std::vector<TSpellHighlighter::TSpan> TSpellHighlighter::Candidates(const QString& text) const
{
    std::vector<TSpan> words;
    const int n = int(text.size());
    int i = 0;
    bool first = true;
    const bool command = text.startsWith(QLatin1Char('/'));
    while (i < n) {
        // A token is a run of characters that are neither spaces nor control characters.
        while (i < n && (text[i].isSpace() || text[i].category() == QChar::Other_Control))
            ++i;
        int end = i;
        while (end < n && !text[end].isSpace() && text[end].category() != QChar::Other_Control)
            ++end;
        if (end == i)
            break;
        const QString token = text.mid(i, end - i);
        // Only the first token of a line that starts with '/' is treated as the command word.
        const bool commandWord = first && command;
        first = false;
        // Whatever is not prose: a command, a channel, an address, a link, a path, a number.
        const bool notProse = commandWord || QStringLiteral("#&/$%!~").contains(token[0]) ||
                              token.contains(QLatin1Char('@')) || token.contains(QLatin1Char('.')) ||
                              token.contains(QLatin1Char('/')) || token.contains(QLatin1Char('\\')) ||
                              token.contains(QLatin1Char('_')) ||
                              std::any_of(token.begin(), token.end(), [](QChar c) { return c.isDigit(); });
        if (!notProse) {
            // The word inside its punctuation ("(hello," is hello).
            int b = 0;
            int e = int(token.size());
            // Non-letters are trimmed from both ends. For "(hello," b becomes 1 and e becomes 6,
            // which gives the span {i+1, 5}.
            while (b < e && !token[b].isLetter())
                ++b;
            while (e > b && !token[e - 1].isLetter())
                --e;
            const QString word = token.mid(b, e - b);
            // Straight and typographic apostrophes and hyphens are allowed inside a word, as in
            // "don't" or "well-known".
            const bool letters = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
                return c.isLetter() || c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
            });
            // A nick is looked up both trimmed and whole, so "bob:" is skipped when IsNick knows
            // "bob".
            if (letters && !(IsNick && (IsNick(word) || IsNick(token))))
                words.push_back({i + b, int(word.size())});
        }
        i = end;
    }
    return words;
}

void TSpellHighlighter::CheckNow()
{
    FPause.stop();
    FMisspelt.clear();
    if (FEnabled) {
        TSpellChecker& checker = TSpellChecker::Instance();
        // If the checker is not loaded or the language cannot be set, FMisspelt stays empty and
        // the rehighlight below clears every underline.
        if (checker.Loaded() && checker.SetLanguage(FLanguage)) {
            const QString text = document()->toPlainText();
            for (const TSpan& s : Candidates(text))
                if (!checker.Check(text.mid(s.Start, s.Length).toStdString()))
                    FMisspelt.push_back(s);
        }
    }
    FChecking = true;
    rehighlight();
    FChecking = false;
    // The signal is emitted on every call, even when nothing was checked.
    Q_EMIT Checked();
}

void TSpellHighlighter::highlightBlock(const QString& text)
{
    if (FMisspelt.empty())
        return;
    // Spans hold positions in the whole document, and the block's position converts them to
    // positions in this block. For a block at 20, span {23,4} is underlined at 3..6; a span that
    // reaches past the block is skipped.
    const int offset = currentBlock().position();
    QTextCharFormat wavy;
    wavy.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    wavy.setUnderlineColor(Qt::red);
    for (const TSpan& s : FMisspelt) {
        const int start = s.Start - offset;
        if (start >= 0 && start + s.Length <= int(text.size()))
            setFormat(start, s.Length, wavy);
    }
}
