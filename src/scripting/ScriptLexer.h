#pragma once

#include "scripting/ScriptValue.h"

#include <string>
#include <string_view>

namespace script {

enum class TTok : uint8_t { End, Ident, Int, Real, Str, Sym };

struct TToken
{
    TTok Kind = TTok::End;
    std::string Text;  // identifiers upper-cased (Spelling keeps the case), symbols as written
    std::string Spelling;
    std::string StrValue;
    int64_t IntValue = 0;
    double RealValue = 0;
    int Line = 1, Col = 1;
};

// Cuts a source text into tokens: identifiers and keywords without regard to case, numbers
// (decimal, $hex, reals with exponent), texts ('it''s', #13, #$0D and runs of them),
// symbols, and the three kinds of comment.
class TLexer
{
public:
    explicit TLexer(std::string_view source) : FSrc(source) {}
    TToken Next();
    // The source asked for its form file ({$R *.dfm}).
    bool HasFormDirective() const { return FFormDirective; }

private:
    [[noreturn]] void Fail(const std::string& message, int line, int col) const;
    void SkipBlanks();
    char Peek(size_t ahead = 0) const { return FPos + ahead < FSrc.size() ? FSrc[FPos + ahead] : '\0'; }
    void Advance();

    std::string_view FSrc;
    size_t FPos = 0;
    int FLine = 1, FCol = 1;
    bool FFormDirective = false;
};

} // namespace script
