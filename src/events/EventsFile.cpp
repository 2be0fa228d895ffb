/*
 * Reads and writes the events file as a TEventsModel, carries out ENABLE, DISABLE, ADDUSER and
 * REMUSER directly on the file of a server window's profile, and finds lines of the file that can
 * never run. Every part gets the level list from EventLevelNames, so a level is what [Levels]
 * lists, whatever other sections the file holds. The command operations each open the file with
 * IniOpen, change only the keys they need and save with IniCommit. CheckEventsFile reads the model
 * and maps each problem back to a line of the file's text through TIniLines; ReportEventsProblems
 * prints them and remembers, per file path, what it said last.
 */
#include "events/EventsFile.h"

#include "commands/LocalCommands.h"
#include "events/EventEngine.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <map>

namespace {

std::string EventsFileOf(const TServerForm* server)
{
    return TSettings::EventsFilePath(server->Profile);
}

bool ContainsText(const std::string& text, const std::string& part)
{
    // An empty part never matches, so an empty level text finds no level instead of the first one;
    // a result of 0 is taken as not found.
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
    // An absent LevelN key reads as an empty name, and that empty name still becomes a level here.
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
        // The flag lives in [Levels] as "<Name>Enabled"; an absent key leaves the level off.
        level.Enabled = ini.ReadBool("Levels", name + "Enabled", false);
        level.Data.Users = ini.ReadList(name, "User");
        level.Data.Events = ini.ReadList(name, "Event");
        // The name is moved only after it has been used for all three reads.
        level.Name = std::move(name);
        model.Levels.push_back(std::move(level));
    }
    return model;
}

void WriteEventsModel(TIniFile& ini, const TEventsModel& model)
{
    // Erasing first drops LevelN and "<Name>Enabled" keys beyond the new count, so a level that
    // was removed is no longer listed.
    ini.EraseSection("Levels");
    ini.WriteBool("Levels", "Enabled", model.Enabled);
    ini.WriteInteger("Levels", "Count", int(model.Levels.size()));
    for (size_t i = 0; i < model.Levels.size(); ++i) {
        const TEventLevel& level = model.Levels[i];
        ini.WriteString("Levels", "Level" + std::to_string(i + 1), level.Name);
        ini.WriteBool("Levels", level.Name + "Enabled", level.Enabled);
    }
    for (const TEventLevel& level : model.Levels) {
        // Erasing before writing keeps UserK or EventK keys of a longer old list from surviving
        // past the new count.
        ini.EraseSection(level.Name);
        ini.WriteList(level.Name, "User", level.Data.Users);
        ini.WriteList(level.Name, "Event", level.Data.Events);
    }
}

void EnableLevel(TServerForm* server, const std::string& text, bool enable, bool quiet)
{
    TIniFile ini = IniOpen(EventsFileOf(server));
    const std::vector<std::string> names = EventLevelNames(ini);
    // The first listed level whose name holds the text, regardless of case, is taken: "op" finds
    // "Ops", but also "Shop" if "Shop" is listed first.
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return ContainsText(n, text); });
    if (it == names.end()) {
        if (!quiet)
            Show(server, 13, clError, "Level \"" + text + "\" not found");
        return;
    }
    // The flag is written under the stored level name, not the text that was typed.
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
    // A negative index means no level was found; the file is then neither changed nor saved, and
    // nothing is said.
    const int found = ListSearchL(names, text);
    if (found < 0)
        return;
    const std::string& level = names[size_t(found)];
    // The change works on a fresh read of the level's users and writes its own keys; the file is
    // saved after it, whatever it did.
    change(ini, level, ini.ReadList(level, "User"));
    IniCommit(ini);
}

void AddLevelUser(TServerForm* server, const std::string& text, const std::string& mask)
{
    ChangeLevelUsers(server, text, [&](TIniFile& ini, const std::string& level, const std::vector<std::string>& users) {
        if (std::none_of(users.begin(), users.end(), [&](const std::string& u) { return SameTextAscii(u, mask); })) {
            // Appended after the last user: with 2 users, it writes User3 and UserCount=3.
            ini.WriteString(level, "User" + std::to_string(users.size() + 1), mask);
            ini.WriteInteger(level, "UserCount", int(users.size() + 1));
        }
        // The message is shown even when the mask was already listed and nothing was written.
        Show(server, 14, clNotify, mask + " has been added to level " + level);
    });
}

void RemoveLevelUser(TServerForm* server, const std::string& text, const std::string& mask)
{
    // The users are taken by value so that one can be erased from this copy.
    ChangeLevelUsers(server, text, [&](TIniFile& ini, const std::string& level, std::vector<std::string> users) {
        auto last =
            std::find_if(users.rbegin(), users.rend(), [&](const std::string& u) { return SameTextAscii(u, mask); });
        if (last != users.rend()) {
            const size_t count = users.size();
            // std::next(last).base() is the forward iterator of the same element that the reverse
            // iterator points at.
            users.erase(std::next(last).base());
            ini.WriteList(level, "User", users);
            // The list is now one shorter, so the old last key goes: 3 users with User2 removed
            // become User1 and User2, and User3 is deleted.
            ini.DeleteKey(level, "User" + std::to_string(count));
        }
        // Said even when no mask matched and the file was only saved again.
        Show(server, 14, clNotify, mask + " has been removed from level " + level);
    });
}

namespace {

// Where sections and keys stand in the file's text, for messages that name a line.
class TIniLines
{
public:
    explicit TIniLines(const std::string& bytes)
    {
        size_t pos = 0;
        // Lines are split on '\n' and trimmed of spaces, tabs and '\r', so CRLF files count the
        // same; a final '\n' adds no empty line.
        while (pos < bytes.size()) {
            const size_t nl = bytes.find('\n', pos);
            FLines.push_back(Trim(bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos)));
            pos = nl == std::string::npos ? bytes.size() : nl + 1;
        }
    }
    // The line (from 1) of the section's header, or of the key in it; 0 when not there.
    int Of(const std::string& section, const std::string& key = {}) const
    {
        bool inside = false;
        for (size_t i = 0; i < FLines.size(); ++i) {
            const std::string& line = FLines[i];
            if (!line.empty() && line.front() == '[' && line.find(']') != std::string::npos) {
                // Each header resets `inside`, so a key search stops at the next section; names
                // compare regardless of case.
                inside = SameTextAscii(Trim(line.substr(1, line.find(']') - 1)), section);
                if (inside && key.empty())
                    return int(i + 1);
                continue;
            }
            const size_t eq = line.find('=');
            // Lines starting with ';' are comments; line.front() is safe here because a line
            // holding '=' is not empty.
            if (inside && !key.empty() && eq != std::string::npos && line.front() != ';' &&
                SameTextAscii(Trim(line.substr(0, eq)), key))
                return int(i + 1);
        }
        return 0;
    }

private:
    static std::string Trim(const std::string& text)
    {
        const size_t b = text.find_first_not_of(" \t\r");
        const size_t e = text.find_last_not_of(" \t\r");
        // An all-blank line trims to an empty string.
        return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    }
    std::vector<std::string> FLines;
};

} // namespace

std::vector<TEventsProblem> CheckEventsFile(const TIniFile& ini)
{
    std::vector<TEventsProblem> problems;
    const TEventsModel model = ReadEventsModel(ini);
    // A file without levels yields no problems at all, not even "events are switched off".
    if (model.Levels.empty())
        return problems;
    const TIniLines lines(ini.ToBytes());
    auto levelLine = [&](size_t i, const std::string& key) {
        const int line = lines.Of("Levels", key);
        // When the level's own key is absent, the problem is placed on its LevelN line instead.
        return line ? line : lines.Of("Levels", "Level" + std::to_string(i + 1));
    };
    if (!model.Enabled) {
        const int line = lines.Of("Levels", "Enabled");
        // Falls back to the [Levels] header when there is no Enabled key.
        problems.push_back({line ? line : lines.Of("Levels"),
                            "events are switched off ([Levels] Enabled=0): /set events on switches them on"});
    }
    for (size_t i = 0; i < model.Levels.size(); ++i) {
        const TEventLevel& level = model.Levels[i];
        // Unnamed levels come from absent LevelN keys and have no section to check.
        if (level.Name.empty())
            continue;
        if (!level.Enabled)
            problems.push_back({levelLine(i, level.Name + "Enabled"),
                                "level " + level.Name + " is switched off (" + level.Name +
                                    "Enabled=1 in [Levels] or /enable " + level.Name + " switches it on)"});
        if (level.Data.Users.empty()) {
            // The level's section header, else its LevelN line in [Levels].
            const int line = lines.Of(level.Name);
            problems.push_back({line ? line : levelLine(i, "Level" + std::to_string(i + 1)),
                                "level " + level.Name +
                                    " has no user mask, so its lines never run (User1=*!*@* is everybody)"});
        }
        for (size_t j = 0; j < level.Data.Events.size(); ++j) {
            const std::string& text = level.Data.Events[j];
            const std::string reason = EventLineProblem(text);
            if (reason.empty())
                continue;
            const std::string key = "Event" + std::to_string(j + 1);
            // A line over 60 bytes is shown as its first 57 plus "...", 60 in all.
            std::string shown = text.size() > 60 ? text.substr(0, 57) + "..." : text;
            problems.push_back({lines.Of(level.Name, key),
                                "[" + level.Name + "] " + key + "=" + shown + " never runs: " + reason});
        }
    }
    return problems;
}

void ReportEventsProblems(TServerForm& server)
{
    const std::string path = TSettings::EventsFilePath(server.Profile);
    const std::vector<TEventsProblem> problems = CheckEventsFile(*IniCached(path));
    // The line numbers and texts together form the fingerprint compared with what was said last.
    std::string said;
    for (const TEventsProblem& p : problems)
        said += std::to_string(p.Line) + p.Text + "\n";
    // Said once: again only when the file says something else.
    static std::map<std::string, std::string> lastSaid;
    // The first check of a path compares with an empty string, so a file without problems says
    // nothing.
    std::string& last = lastSaid[path];
    if (said == last)
        return;
    last = said;
    // A file of thousands of broken lines must not bury the window.
    constexpr size_t kMost = 20;
    // With 25 problems, 20 are shown and then one line says "5 more".
    for (size_t i = 0; i < problems.size() && i < kMost; ++i) {
        const TEventsProblem& p = problems[i];
        // A problem without a known line shows only the path.
        Show(&server, 13, clError, path + (p.Line ? ":" + std::to_string(p.Line) : std::string()) + ": " + p.Text);
    }
    if (problems.size() > kMost)
        Show(&server, 13, clError,
             path + ": " + std::to_string(problems.size() - kMost) +
                 " more lines that never run (the events editor marks them)");
}

void InstallEventCommandSeams()
{
    TLocalCommandSeams& seams = LocalCommandSeams();
    // The lambdas only forward to the operations above with the same arguments.
    seams.EnableLevel = [](TServerForm* server, const std::string& level, bool enable, bool quiet) {
        EnableLevel(server, level, enable, quiet);
    };
    seams.LevelUser = [](TServerForm* server, const std::string& level, const std::string& mask, bool add) {
        // One hook serves ADDUSER and REMUSER; `add` picks which.
        if (add)
            AddLevelUser(server, level, mask);
        else
            RemoveLevelUser(server, level, mask);
    };
}
