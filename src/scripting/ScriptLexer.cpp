/*
 * Turns script source text into tokens one at a time: each `Next` call first runs `SkipBlanks`
 * over white space and comments, then reads one identifier, number, text or symbol from the
 * current position. `Peek` and `Advance` are the only ways the position moves, so `FLine` and
 * `FCol` stay in step with `FPos` and every token records where it began. Any malformed input ends
 * lexing through `Fail`, which throws `EScriptError` carrying the start line and column. While
 * skipping a `{$R ...}` comment that names a `.dfm` file, it sets the flag that `HasFormDirective`
 * reports.
 */
#include "scripting/ScriptLexer.h"

#include <cerrno>
#include <cstdlib>

namespace script {

namespace {

bool IsIdentStart(char c)
{
    // ASCII only: bytes of 128 and above never start or continue an identifier.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Never returns; the error's last field is left empty.
void TLexer::Fail(const std::string& message, int line, int col) const
{
    throw EScriptError{message, line, col, {}};
}

void TLexer::Advance()
{
    // At end of input this does nothing, so loops that stop on the `'\0'` from `Peek` cannot run
    // past the text.
    if (FPos < FSrc.size()) {
        // Columns count bytes, and a newline moves to column 1 of the next line.
        if (FSrc[FPos] == '\n') {
            ++FLine;
            FCol = 1;
        } else {
            ++FCol;
        }
        ++FPos;
    }
}

void TLexer::SkipBlanks()
{
    for (;;) {
        const char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            // A `//` comment stops before its newline, which the next pass then skips as white
            // space.
            while (FPos < FSrc.size() && Peek() != '\n')
                Advance();
        } else if (c == '{' || (c == '(' && Peek(1) == '*')) {
            // The opening position is saved so that an unterminated comment is reported where it
            // began, not at the end of the file.
            const int line = FLine, col = FCol;
            const bool brace = c == '{';
            // Only the exact form `{$R ` or `{$r ` followed by a space is looked at, and only for
            // a `.dfm` or `.DFM` inside it; the directive is still skipped like any other brace
            // comment.
            if (brace && Peek(1) == '$' && (Peek(2) == 'R' || Peek(2) == 'r') && Peek(3) == ' ') {
                const size_t end = FSrc.find('}', FPos);
                // If no `}` follows, the directive is taken as empty and the loop below reports
                // the unterminated comment.
                std::string_view directive = FSrc.substr(FPos, end == std::string_view::npos ? 0 : end - FPos);
                if (directive.find(".dfm") != std::string_view::npos || directive.find(".DFM") != std::string_view::npos)
                    FFormDirective = true;
            }
            // Steps past `{`, or past both characters of `(*`. Comments do not nest: a brace
            // comment ends at its first `}`.
            Advance();
            if (!brace)
                Advance();
            for (;;) {
                if (FPos >= FSrc.size())
                    Fail("Unterminated comment", line, col);
                if (brace && Peek() == '}') {
                    Advance();
                    break;
                }
                if (!brace && Peek() == '*' && Peek(1) == ')') {
                    Advance();
                    Advance();
                    break;
                }
                Advance();
            }
        } else {
            return;
        }
    }
}

TToken TLexer::Next()
{
    SkipBlanks();
    // A default token is `End`, so at end of input the returned token has kind `End` and the
    // position just after the last blank.
    TToken t;
    t.Line = FLine;
    t.Col = FCol;
    if (FPos >= FSrc.size())
        return t;
    const char c = Peek();
    if (IsIdentStart(c)) {
        t.Kind = TTok::Ident;
        while (IsIdentStart(Peek()) || IsDigit(Peek())) {
            t.Spelling += Peek();
            Advance();
        }
        // `Text` is upper-cased so that keywords and names compare without regard to case, while
        // `Spelling` keeps the case as written.
        t.Text = t.Spelling;
        for (char& ch : t.Text)
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 32);
        return t;
    }
    if (IsDigit(c) || (c == '$' && IsHex(Peek(1)))) {
        std::string digits;
        if (c == '$') {
            Advance();
            while (IsHex(Peek())) {
                digits += Peek();
                Advance();
            }
            errno = 0;
            const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 16);
            // More than 16 hex digits is rejected even if strtoull would accept them, for example
            // after leading zeros.
            if (errno == ERANGE || digits.size() > 16)
                Fail("Number too large: $" + digits, t.Line, t.Col);
            t.Kind = TTok::Int;
            t.IntValue = int64_t(v);
            return t;
        }
        bool real = false;
        while (IsDigit(Peek())) {
            digits += Peek();
            Advance();
        }
        // A dot counts only when a digit follows, so `1..5` gives Int 1, the `..` symbol, then Int
        // 5.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            real = true;
            digits += '.';
            Advance();
            while (IsDigit(Peek())) {
                digits += Peek();
                Advance();
            }
        }
        // The exponent is taken only when digits follow: `2e5` is Real 200000, but `2e` gives Int
        // 2 and then the identifier `E`.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            real = true;
            digits += 'e';
            Advance();
            if (Peek() == '+' || Peek() == '-') {
                digits += Peek();
                Advance();
            }
            while (IsDigit(Peek())) {
                digits += Peek();
                Advance();
            }
        }
        errno = 0;
        if (real) {
            t.Kind = TTok::Real;
            t.RealValue = std::strtod(digits.c_str(), nullptr);
        } else {
            t.Kind = TTok::Int;
            const long long v = std::strtoll(digits.c_str(), nullptr, 10);
            if (errno == ERANGE)
                Fail("Number too large: " + digits, t.Line, t.Col);
            t.IntValue = v;
        }
        return t;
    }
    if (c == '\'' || c == '#') {
        t.Kind = TTok::Str;
        // Quoted pieces and `#` codes that stand next to each other join into one text:
        // `'a'#13'b'` yields a, CR, b.
        while (Peek() == '\'' || Peek() == '#') {
            if (Peek() == '\'') {
                const int line = FLine, col = FCol;
                Advance();
                for (;;) {
                    // A quoted text must close on the same line.
                    if (FPos >= FSrc.size() || Peek() == '\n' || Peek() == '\r')
                        Fail("Unterminated string", line, col);
                    if (Peek() == '\'') {
                        // Two quotes in a row stand for one quote, so `'it''s'` gives `it's`.
                        if (Peek(1) == '\'') {
                            t.StrValue += '\'';
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    t.StrValue += Peek();
                    Advance();
                }
            } else {
                const int line = FLine, col = FCol;
                Advance();
                std::string digits;
                int base = 10;
                if (Peek() == '$') {
                    base = 16;
                    Advance();
                    while (IsHex(Peek())) {
                        digits += Peek();
                        Advance();
                    }
                } else {
                    while (IsDigit(Peek())) {
                        digits += Peek();
                        Advance();
                    }
                }
                // Limiting the code to four digits keeps strtol in range; `#65` and `#$41` both
                // give 'A', and a value above 255 fails.
                if (digits.empty() || digits.size() > 4)
                    Fail("Invalid character code", line, col);
                const long code = std::strtol(digits.c_str(), nullptr, base);
                if (code > 255)
                    Fail("Invalid character code", line, col);
                t.StrValue += char(code);
            }
        }
        return t;
    }
    t.Kind = TTok::Sym;
    static const char* const twoChar[] = {":=", "<=", ">=", "<>", ".."};
    // Two-character symbols are tried first, so `:=` is not read as `:` followed by `=`.
    for (const char* s : twoChar) {
        if (c == s[0] && Peek(1) == s[1]) {
            t.Text = s;
            Advance();
            Advance();
            return t;
        }
    }
    switch (c) {
    case '+': case '-': case '*': case '/': case '=': case '<': case '>': case '(': case ')':
    case '[': case ']': case ',': case ';': case ':': case '.': case '^': case '@':
        t.Text = std::string(1, c);
        Advance();
        return t;
    default:
        break;
    }
    // Control bytes are shown as `#` and their code (byte 1 shows as `#1`); other bytes are shown
    // as they are.
    std::string shown = (static_cast<unsigned char>(c) < 32) ? "#" + std::to_string(int(static_cast<unsigned char>(c)))
                                                              : std::string(1, c);
    Fail("Illegal character '" + shown + "'", t.Line, t.Col);
}

} // namespace script
