#pragma once

#include "settings/FontSetting.h"

#include <QFont>
#include <QString>

#include <string_view>

// How the output's fonts and texts reach the screen. The faces the settings name ("Arial",
// "Courier New", "Symbol", "Wingdings", "Webdings") are used when installed; otherwise a sans,
// a monospace or a symbol-capable face of this desktop takes their place, without error.

// The font for a run: face, size and the style bits of TFontDesc::TStyle (no face or size: the
// desktop's). Kerning is off so
// that a text is as wide as the sum of its characters, which is how the output wraps it.
QFont OutputQFont(const TFontDesc& desc, int style);

// How the bytes of a run in this font are shown: text of the "Symbol" face becomes the Greek
// letters and signs it stands for; an installed Wingdings or Webdings face gets its symbol
// code points; everything else is UTF-8 when valid, else Windows-1252.
enum class TFontEncoding { Text, Symbol, SymbolFont };
TFontEncoding EncodingOf(const TFontDesc& desc);
QString OutputText(TFontEncoding encoding, std::string_view bytes);
