#pragma once

#include "text/DelphiFormat.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The wording of the common event lines and two date-time patterns, read from the
// user-editable format file "nimbal.fmt" in the program folder: one "Name=value" per line,
// names without regard to case. A name missing from the file has an empty text.
enum class TMessageFormat
{
    GeneralTimeFormat,
    Timestamps,
    ServerConnect,
    ServerConnect2,
    LogOpen,
    LogIdent,
    LogClose,
    ChannelAction,
    ChannelModeIs,
    ChannelModeChanged,
    Invite,
    JoinedChannel,
    JoinChannel,
    JoinChannelFull,
    KickedFromChannel,
    KickFromChannel,
    ServerKill,
    NickChange,
    NickChanged,
    PartChannel,
    QuitChannel,
    TopicIs,
    TopicInfo,
    TopicChanged,
    CTCP,
    Disconnected,
    Count
};

// The name in the file ("Join Channel").
std::string_view MessageFormatName(TMessageFormat format);
// How many texts the format is given; -1 for the two date-time patterns.
int MessageFormatArgCount(TMessageFormat format);

// AppPath() + "nimbal.fmt".
std::string FormatFileName();

// Reads the format file into the table. When the file cannot be read nothing changes and false
// is returned. Each entry that would read more texts than it is given, and each line that is
// not "Name=value", adds a line to problems (for showing to the user).
bool LoadFormats(std::vector<std::string>* problems = nullptr);
bool LoadFormats(const std::string& fileName, std::vector<std::string>* problems = nullptr);

// The current text of a format; by name, empty for names that are not formats.
const std::string& MessageFormat(TMessageFormat format);
const std::string& MessageFormat(std::string_view name);

// Fills a format text with its texts in order ("%s" each, "%%" for "%").
template <class... TArgs> std::string FormatText(std::string_view format, const TArgs&... args)
{
    return Format(format, args...);
}
template <class... TArgs> std::string FormatText(TMessageFormat format, const TArgs&... args)
{
    return Format(MessageFormat(format), args...);
}

// All "Name=value" entries of a format file in file order, for the settings dialog.
std::vector<std::pair<std::string, std::string>> ReadFormatFile(const std::string& fileName);
// Writes the entries back as the whole file; false when it cannot be written.
bool WriteFormatFile(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& entries);
