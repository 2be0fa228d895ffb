#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class TSettings;

// Marks the links of a displayed text: each link (web, ftp, news, mail, irc and dcc addresses
// and channel names) is enclosed in the character 1. Web addresses are offered to the URL
// catcher (the hook below) when linkHandler ("Hyperlinks"/"Handler" of the active server
// window) is below 2.
std::string MarkLinks(std::string_view text, uint8_t linkHandler);
// The same into a caller's buffer, which keeps its capacity across lines.
void MarkLinks(std::string_view text, uint8_t linkHandler, std::string& out);

// Who hears of each web address MarkLinks offers: the main window's URL catcher sets it; with
// none set, links are only marked.
void SetLinkCaughtHook(std::function<void(const std::string&)> hook);

// The beginnings that make a word a link (web, ftp, news, mail, irc, dcc addresses, channels).
std::span<const std::string_view> LinkPrefixes();

// The last web or news address of a text (a topic), or empty.
std::string LastLink(std::string_view text);

// The two-digit colour code the highlight colour (0x00BBGGRR) is shown with.
const char* HighlightColourCode(uint32_t colour);

// Colours a line when it is to be highlighted: the whole line (a text that is not a command)
// with wholeLine, else when one of the highlight words occurs in it, or (with
// "Highlight"/"Nick") when it names the nick given as a word of its own. Beeps when the
// settings ask for it (for own lines only with "Highlight"/"Own"). The callers decide whether
// highlighting is enabled at all.
std::string HighlightText(std::string_view text, bool wholeLine, bool ownLine, const TSettings& settings,
                          std::string_view nick = {});

// Whether the text names the nick as a word of its own (not inside a longer nick), without
// regard to case.
bool NamesNick(std::string_view text, std::string_view nick);
