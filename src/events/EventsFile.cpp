#include "events/EventsFile.h"

#include "commands/LocalCommands.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace {

std::string EventsFileOf(const TServerForm* server)
{
    return TSettings::EventsFilePath(server->Profile);
}

bool ContainsText(const std::string& text, const std::string& part)
{
    return !part.empty() && FastPosNoCase(text, part) != 0;
}

void Show(TServerForm* server, int glyph, TColourSlot slot, const std::string& text)
{
    server->Output.AddBmp(glyph, ColourOf(slot), text);
}

} // namespace

std::vector<std::string> EventLevelNames(const TIniFile& ini)
{
    std::vector<std::string> names;
    int count = ini.ReadInteger("Levels", "Count", 0);
    // A damaged Count must not make us walk billions of absent keys.
    count = std::min(count, int(ini.ReadSection("Levels").size()) + 1000);
    for (int i = 1; i <= count; ++i)
        names.push_back(ini.ReadString("Levels", "Level" + std::to_string(i), ""));
    return names;
}

TEventsModel ReadEventsModel(const TIniFile& ini)
{
    TEventsModel model;
    model.Enabled = ini.ReadBool("Levels", "Enabled", false);
    for (std::string& name : EventLevelNames(ini)) {
        TEventLevel level;
        level.Enabled = ini.ReadBool("Levels", name + "Enabled", false);
        level.Data.Users = ini.ReadList(name, "User");
        level.Data.Events = ini.ReadList(name, "Event");
        level.Name = std::move(name);
        model.Levels.push_back(std::move(level));
    }
    return model;
}

void WriteEventsModel(TIniFile& ini, const TEventsModel& model)
{
    ini.EraseSection("Levels");
    ini.WriteBool("Levels", "Enabled", model.Enabled);
    ini.WriteInteger("Levels", "Count", int(model.Levels.size()));
    for (size_t i = 0; i < model.Levels.size(); ++i) {
        const TEventLevel& level = model.Levels[i];
        ini.WriteString("Levels", "Level" + std::to_string(i + 1), level.Name);
        ini.WriteBool("Levels", level.Name + "Enabled", level.Enabled);
    }
    for (const TEventLevel& level : model.Levels) {
        ini.EraseSection(level.Name);
        ini.WriteList(level.Name, "User", level.Data.Users);
        ini.WriteList(level.Name, "Event", level.Data.Events);
    }
}

void EnableLevel(TServerForm* server, const std::string& text, bool enable, bool quiet)
{
    TIniFile ini = IniOpen(EventsFileOf(server));
    const std::vector<std::string> names = EventLevelNames(ini);
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return ContainsText(n, text); });
    if (it == names.end()) {
        if (!quiet)
            Show(server, 13, clError, "Level \"" + text + "\" not found");
        return;
    }
    ini.WriteBool("Levels", *it + "Enabled", enable);
    IniCommit(ini);
    if (!quiet)
        Show(server, 12, clStatus, "Level " + *it + (enable ? " enabled" : " disabled"));
}

// ADDUSER and REMUSER: the level found by ListSearchL gets its user list changed and the file
// is saved; no such level, nothing happens.
template <class F> void ChangeLevelUsers(TServerForm* server, const std::string& text, F change)
{
    TIniFile ini = IniOpen(EventsFileOf(server));
    const std::vector<std::string> names = EventLevelNames(ini);
    const int found = ListSearchL(names, text);
    if (found < 0)
        return;
    const std::string& level = names[size_t(found)];
    change(ini, level, ini.ReadList(level, "User"));
    IniCommit(ini);
}

void AddLevelUser(TServerForm* server, const std::string& text, const std::string& mask)
{
    ChangeLevelUsers(server, text, [&](TIniFile& ini, const std::string& level, const std::vector<std::string>& users) {
        if (std::none_of(users.begin(), users.end(), [&](const std::string& u) { return SameTextAscii(u, mask); })) {
            ini.WriteString(level, "User" + std::to_string(users.size() + 1), mask);
            ini.WriteInteger(level, "UserCount", int(users.size() + 1));
        }
        Show(server, 14, clNotify, mask + " has been added to level " + level);
    });
}

void RemoveLevelUser(TServerForm* server, const std::string& text, const std::string& mask)
{
    ChangeLevelUsers(server, text, [&](TIniFile& ini, const std::string& level, std::vector<std::string> users) {
        auto last =
            std::find_if(users.rbegin(), users.rend(), [&](const std::string& u) { return SameTextAscii(u, mask); });
        if (last != users.rend()) {
            const size_t count = users.size();
            users.erase(std::next(last).base());
            ini.WriteList(level, "User", users);
            ini.DeleteKey(level, "User" + std::to_string(count));
        }
        Show(server, 14, clNotify, mask + " has been removed from level " + level);
    });
}

void InstallEventCommandSeams()
{
    TLocalCommandSeams& seams = LocalCommandSeams();
    seams.EnableLevel = [](TServerForm* server, const std::string& level, bool enable, bool quiet) {
        EnableLevel(server, level, enable, quiet);
    };
    seams.LevelUser = [](TServerForm* server, const std::string& level, const std::string& mask, bool add) {
        if (add)
            AddLevelUser(server, level, mask);
        else
            RemoveLevelUser(server, level, mask);
    };
}
