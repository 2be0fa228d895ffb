#pragma once

#include <QObject>

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The client's state as other programs on the desktop may read it: the program file, and for
// the server window that was last activated or had a connection event, its channels, whether it
// is connected, its nickname and its profile.
class TStatusItems : public QObject
{
    Q_OBJECT
public:
    enum TItem { siExeName, siChannels, siConnected, siNickname, siProfile, siCount };

    static TStatusItems& Instance();
    static std::string_view Name(TItem item);
    // The item a name stands for (exact, as published), or siCount.
    static TItem ByName(std::string_view name);

    const std::string& Value(TItem item) const { return FValues[item]; }
    // Sets the value and tells the readers that asked for updates (also when it is unchanged:
    // every moment that sets an item is announced).
    void Set(TItem item, std::string value);
    void Reset();

Q_SIGNALS:
    void Changed(int item);

private:
    TStatusItems();
    std::array<std::string, siCount> FValues;
};

// Channels as one comma-separated list; an entry holding a space, a comma or a double quote is
// put in double quotes, its quotes doubled.
std::string ChannelListText(const std::vector<std::string>& channels);
