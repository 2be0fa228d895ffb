/*
 * Keeps one process-wide set of string items, each published under a fixed name from kNames,
 * indexed by TItem. Set stores a value and emits Changed with the item's index. ChannelListText
 * joins channel names into one text, quoting entries that need it.
 */
#include "services/StatusItems.h"

namespace {
constexpr std::array<std::string_view, TStatusItems::siCount> kNames{"IRC_EXENAME", "IRC_CHANNELS", "IRC_CONNECTED",
                                                                     "IRC_NICKNAME", "IRC_PROFILE"};
} // namespace

TStatusItems::TStatusItems()
{
    Reset();
}

TStatusItems& TStatusItems::Instance()
{
    static TStatusItems items;
    return items;
}

std::string_view TStatusItems::Name(TItem item)
{
    // siCount, or anything past it, gives an empty name.
    return item < siCount ? kNames[item] : std::string_view();
}

TStatusItems::TItem TStatusItems::ByName(std::string_view name)
{
    for (int i = 0; i < siCount; ++i)
        if (kNames[size_t(i)] == name)
            return TItem(i);
    // No match yields siCount, which Set ignores.
    return siCount;
}

void TStatusItems::Set(TItem item, std::string value)
{
    if (item >= siCount)
        return;
    FValues[item] = std::move(value);
    Q_EMIT Changed(item);
}

void TStatusItems::Reset()
{
    for (std::string& value : FValues)
        value.clear();
    // Every item ends empty except siConnected, which becomes "0".
    FValues[siConnected].push_back('0');
}

std::string ChannelListText(const std::vector<std::string>& channels)
{
    std::string text;
    for (const std::string& channel : channels) {
        if (!text.empty())
            text += ',';
        // {"#a", "my chan"} gives #a,"my chan"; {"x\"y"} gives "x""y".
        if (channel.find_first_of(" ,\"") == std::string::npos) {
            text += channel;
            continue;
        }
        text += '"';
        for (char c : channel) {
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}
