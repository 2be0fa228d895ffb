#include "output/LineLimit.h"

std::string_view LimitStoredLine(std::string_view text, std::string& scratch)
{
    if (text.size() <= MaxStoredLineBytes)
        return text;
    size_t cut = MaxStoredLineBytes;
    // Back to the lead byte of a character cut in its middle (continuation bytes are 10xxxxxx).
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    // The mark starts with a reset, so codes left open by the cut do not hide it.
    scratch.assign(text.substr(0, cut));
    scratch += "\x0F [... ";
    scratch += std::to_string(text.size() - cut);
    scratch += " more bytes not shown]";
    return scratch;
}
