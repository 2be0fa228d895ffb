#pragma once

#include <memory>
#include <string>
#include <vector>

class TIniFile;
class TServerForm;

// The events file: levels, each with user masks and event lines, and the switches.
//
//   [Levels]  Enabled, Count, Level1..LevelN, and <Level>Enabled per level name
//   [<Level>] UserCount, User1..UserK (nick!user@host masks), EventCount, Event1..EventM

// One level's masks and event lines (the editor's record of a level).
struct TEventStruct
{
    std::vector<std::string> Users;
    std::vector<std::string> Events;
};

struct TEventLevel
{
    std::string Name;
    bool Enabled = false;
    TEventStruct Data;
};

struct TEventsModel
{
    bool Enabled = false;
    std::vector<TEventLevel> Levels; // in the order of the file
};

// Reads the whole file; a missing file is no levels and events off.
TEventsModel ReadEventsModel(const TIniFile& ini);
// Replaces [Levels] and the section of every listed level (the editor's Save). Sections of
// levels no longer listed stay in the file.
void WriteEventsModel(TIniFile& ini, const TEventsModel& model);

// The level names listed in [Levels], in order.
std::vector<std::string> EventLevelNames(const TIniFile& ini);

// The operations of ENABLE, DISABLE, ADDUSER and REMUSER on the events file of a server window's
// profile; messages go to the server window.
void EnableLevel(TServerForm* server, const std::string& text, bool enable, bool quiet);
void AddLevelUser(TServerForm* server, const std::string& text, const std::string& mask);
void RemoveLevelUser(TServerForm* server, const std::string& text, const std::string& mask);

// What keeps lines of an events file from running: a line that cannot be read, a level that is
// switched off or has no user mask, events switched off as a whole.
struct TEventsProblem
{
    int Line = 0; // in the file, from 1; 0 when not known
    std::string Text;
};
std::vector<TEventsProblem> CheckEventsFile(const TIniFile& ini);
// Says the problems of the server window's events file in its window (glyph 13), each with the
// file and line; a set of problems already said for that file is not said again.
void ReportEventsProblems(TServerForm& server);

// Points the level commands (LocalCommandSeams) at the operations above.
void InstallEventCommandSeams();
