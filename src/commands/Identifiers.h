#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TVarInfo;

// The built-in identifiers of evaluated lines.
enum class TIdentifier : uint8_t {
    ActiveWin, Audience, AppPath, Day, Date, GetPath, Host, Ident, IP, LogPath, MediaFile, Members, Me,
    NetId, Nick, ProgPath, SendPath, Server, SNick, SoundPath, Time, Title, Topic, UMode, Version
};

// The identifier a whole word names ("$me", "$ME" ...), if any.
std::optional<TIdentifier> FindIdentifier(std::string_view word);

// The value of an identifier for a line's context. Values that need the program around the
// line (windows, the connection, folders) are empty without a server window in the context.
std::string IdentifierValue(TIdentifier id, const TVarInfo& context);

class THeldWords;

// How an evaluation hands back the text it puts into a line.
struct TEvaluation
{
    // The other users' words the line holds as placeholders, and where the values this
    // evaluation inserts are held when they must stay apart from the line (the caller fills
    // them in). Without it, the line comes back as plain text.
    THeldWords* Held = nullptr;
    // Hold every inserted value: the line is handed to a command that runs it later.
    bool HoldAll = false;
    // Set when the first word of the result is an inserted value or another user's word.
    bool InsertedFirst = false;
};

// Rewrites an evaluated line: escapes, identifiers, "#" and user variables word by word, then
// joins ("$+"), channel prefixes ("$#"), a file choice ("$file", "$-file"), an INI value
// ("$readini"), a line of a file ("$read") and prompts ("$?="). halted is set when the line
// must not run: a cancelled choice or prompt, or a required ("$$") answer that stayed empty.
// A file that cannot be read throws ECommandError. A line that evaluates to nothing comes
// back unchanged.
// Only what the line's author wrote is evaluated: a value put in (an identifier's, a
// variable's, a file's line, another user's word) is text that no later pass looks at; as the
// argument of "$read", "$readini" or a prompt it counts by its content.
std::string EvaluateIdentifiers(std::string_view line, const TVarInfo& context, bool& halted,
                                TEvaluation* how = nullptr);

// A file named by a line: a name without a folder lies in the program folder.
std::string CommandFilePath(std::string_view name);

class TWindowHost;
// The name of the main window's active child: a server window's network, else the window's
// name; empty without one.
std::string ActiveWindowName(const TWindowHost* main);
