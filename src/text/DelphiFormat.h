#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One argument of Format: a text or a number.
class TFormatArg
{
public:
    enum class TKind { Text, Signed, Unsigned, Float };

    TFormatArg(std::string_view text) : FKind(TKind::Text), FText(text) {}
    TFormatArg(const std::string& text) : FKind(TKind::Text), FText(text) {}
    TFormatArg(const char* text) : FKind(TKind::Text), FText(text ? text : "") {}
    TFormatArg(char c) = delete; // a char is neither a text nor a number here: say which
    TFormatArg(int v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(long v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(long long v) : FKind(TKind::Signed), FSigned(v) {}
    TFormatArg(unsigned v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(unsigned long v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(unsigned long long v) : FKind(TKind::Unsigned), FUnsigned(v) {}
    TFormatArg(double v) : FKind(TKind::Float), FFloat(v) {}

    TKind Kind() const { return FKind; }
    std::string_view Text() const { return FText; }
    int64_t Signed() const { return FSigned; }
    uint64_t Unsigned() const { return FUnsigned; }
    double Float() const { return FFloat; }

private:
    TKind FKind;
    std::string_view FText;
    int64_t FSigned = 0;
    uint64_t FUnsigned = 0;
    double FFloat = 0;
};

// The classic formatter: "%" [index ":"] ["-"] [width] ["." precision] type, with the types
// d (decimal), u (unsigned), x (hexadecimal), s (text), f, e, g, n (numbers with decimals)
// in either case, and "%%" for "%". Width, precision and index may be "*" (taken from the
// arguments). Formats often come from files the user edits, so nothing in them is an error:
//   - a conversion without an argument stays in the text as written ("%s"),
//   - an unknown conversion or a "%" at the end stays as written,
//   - a text argument for a number conversion is printed as the text (or its number),
//   - extra arguments are ignored.
std::string FormatArgs(std::string_view format, std::span<const TFormatArg> args);

template <class... TArgs> std::string Format(std::string_view format, const TArgs&... args)
{
    if constexpr (sizeof...(TArgs) == 0) {
        return FormatArgs(format, {});
    } else {
        const TFormatArg list[] = {TFormatArg(args)...};
        return FormatArgs(format, list);
    }
}

// How many arguments the format reads: one more than the highest argument index it uses.
size_t FormatArgCount(std::string_view format);
