/*
 * Colours the blocks of a document in one of two modes chosen by SetScript. Command mode marks
 * slash commands, "$" parameters and their separators one line at a time. Script mode scans each
 * line once by hand, for comments, strings, numbers and keywords. It passes an unclosed "{" or
 * "(*" comment on to the next line through the block state. QSyntaxHighlighter calls
 * highlightBlock for each changed line, and again for the following lines while the stored state
 * keeps changing.
 */
#include "ui/dialogs/CommandHighlighter.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Stored as the block state so a comment left open at a line's end continues on the next line.
enum TState { stNone = 0, stBraceComment = 1, stParenComment = 2 };

QTextCharFormat Format(const QColor& colour, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(colour);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

const QSet<QString>& Keywords()
{
    // Built once on first use and shared by every highlighter.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"and", "array", "as", "begin", "break", "case", "class", "const", "constructor", "continue",
              "destructor", "div", "do", "downto", "else", "end", "except", "exit", "false", "finally", "for",
              "forward", "function", "if", "implementation", "in", "inherited", "interface", "is", "mod",
              "nil", "not", "object", "of", "or", "private", "procedure", "program", "property", "public",
              "published", "raise", "record", "repeat", "set", "shl", "shr", "string", "then", "to", "true",
              "try", "type", "unit", "until", "uses", "var", "while", "with", "xor"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

} // namespace

TCommandHighlighter::TCommandHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TCommandHighlighter::SetScript(bool script)
{
    // Rehighlighting the whole document is skipped when the mode does not change.
    if (script == FScript)
        return;
    FScript = script;
    rehighlight();
}

void TCommandHighlighter::highlightBlock(const QString& text)
{
    if (FScript)
        HighlightScript(text);
    else
        HighlightCommands(text);
}

void TCommandHighlighter::HighlightCommands(const QString& text)
{
    // Command lines never carry state, so a switch from script mode leaves no open comment behind.
    setCurrentBlockState(stNone);
    // A command is one or two slashes followed by anything up to a space or "|". It counts only at
    // the line start or after "|" or ":". In "/msg $1 hi | //echo $nick", "/msg" and "//echo" are
    // commands and "|" is the separator.
    static const QRegularExpression command(QStringLiteral("(^|\\||:)\\s*(/{1,2}[^\\s|]+)"));
    static const QRegularExpression parameter(QStringLiteral("\\$\\$?[^\\s|,()]*"));
    const QTextCharFormat commandFormat = Format(QColor(0x00, 0x00, 0x80), true);
    const QTextCharFormat parameterFormat = Format(QColor(0x80, 0x00, 0x80));
    const QTextCharFormat separatorFormat = Format(QColor(0x80, 0x80, 0x80), true);
    // Parameters are coloured first, so a command that overlaps one, such as "/join$1", takes the
    // command colour.
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), parameterFormat);
    }
    for (auto it = command.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), commandFormat);
        if (m.capturedLength(1) > 0)
            setFormat(int(m.capturedStart(1)), 1, separatorFormat);
    }
}

void TCommandHighlighter::HighlightScript(const QString& text)
{
    const QTextCharFormat keyword = Format(QColor(0x00, 0x00, 0x80), true);
    const QTextCharFormat string = Format(QColor(0x00, 0x80, 0x00));
    const QTextCharFormat comment = Format(QColor(0x80, 0x80, 0x80), false, true);
    const QTextCharFormat number = Format(QColor(0x80, 0x00, 0x00));
    // The first block has state -1, which counts as outside any comment.
    int state = previousBlockState() < 0 ? stNone : previousBlockState();
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (state == stBraceComment || state == stParenComment) {
            const QString close = state == stBraceComment ? QStringLiteral("}") : QStringLiteral("*)");
            // With no closer on this line, the rest of it is comment and the state stays open for
            // the next line.
            const int end = int(text.indexOf(close, i));
            const int stop = end < 0 ? n : end + int(close.size());
            setFormat(i, stop - i, comment);
            i = stop;
            if (end >= 0)
                state = stNone;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            // The position is not advanced: the next pass enters the comment branch at "{" itself,
            // so "{ x }" colours 0..5 in one step.
            state = stBraceComment;
        } else if (c == QLatin1Char('(') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            setFormat(i, 2, comment);
            // Skipping past "(*" means "(*)" is not closed by its own "*)".
            i += 2;
            state = stParenComment;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            setFormat(i, n - i, comment);
            i = n;
        } else if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && text[j] != QLatin1Char('\''))
                ++j;
            // An unclosed string runs to the line end; i then exceeds n, which also ends the loop.
            // Doubled quotes, as in 'it''s', read as two adjacent strings and are coloured alike.
            setFormat(i, std::min(j + 1, n) - i, string);
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('$') && i + 1 < n && text[i + 1].isLetterOrNumber())) {
            int j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('.')))
                ++j;
            setFormat(i, j - i, number);
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                ++j;
            // Lookup is case-insensitive, so "Begin" and "BEGIN" both match; a whole identifier
            // such as "x1" is taken at once, so its digits are not a number.
            if (Keywords().contains(text.mid(i, j - i).toLower()))
                setFormat(i, j - i, keyword);
            i = j;
        } else {
            ++i;
        }
    }
    // A changed end state makes QSyntaxHighlighter rehighlight the next line.
    setCurrentBlockState(state);
}
