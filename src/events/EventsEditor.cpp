/*
 * Edits the events model of one profile in memory and writes it back. The constructor reads the
 * profile's events file through the ini cache and sorts the levels by name. Levels are addressed
 * by their index in that sorted list, so AddLevel and RenameLevel re-sort and return the new
 * index, and any index held by a caller may change. User masks within a level are kept free of
 * case-insensitive duplicates. SaveAs writes the model, records the file in the profile and passes
 * the model's Enabled switch to matching server windows, while Load replaces the model from
 * another file.
 */
#include "events/EventsEditor.h"

#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "windows/WindowHost.h"

#include <algorithm>

namespace {

// Masks are compared without regard to ASCII case, so "*!*@Host" and "*!*@host" count as
// duplicates.
bool SameMask(const std::string& a, const std::string& b)
{
    return SameTextAscii(a, b);
}

} // namespace

TEventsEditor::TEventsEditor(TServerForm* server)
    : FServer(server), FProfile(server ? server->Profile : ActiveProfile())
{
    FFile = TSettings::EventsFilePath(FProfile);
    FModel = ReadEventsModel(*IniCached(FFile));
    Sort();
}

bool TEventsEditor::IsStorableName(const std::string& name)
{
    // Rejects names that are empty or contain brackets, "=" or line breaks, names that start with
    // ";" or have outer spaces, and "Levels" in any case.
    return !name.empty() && name.find_first_of("[]=\r\n") == std::string::npos && name[0] != ';' &&
           name.front() != ' ' && name.back() != ' ' && !SameTextAscii(name, "Levels");
}

int TEventsEditor::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < FModel.Levels.size(); ++i)
        if (SameTextAscii(FModel.Levels[i].Name, name))
            return int(i);
    return -1;
}

void TEventsEditor::Sort()
{
    // Sorting on the lower-cased name orders levels without regard to case. Being stable, it keeps
    // equal keys in their current order.
    std::stable_sort(FModel.Levels.begin(), FModel.Levels.end(), [](const TEventLevel& a, const TEventLevel& b) {
        return LowerAscii(a.Name) < LowerAscii(b.Name);
    });
}

TEventStruct* TEventsEditor::Level(int index)
{
    // Returns null for an index out of range. Every other level method relies on this as its
    // bounds check.
    return index >= 0 && size_t(index) < FModel.Levels.size() ? &FModel.Levels[size_t(index)].Data : nullptr;
}

int TEventsEditor::AddLevel(const std::string& name)
{
    // Returns -1 for a name that cannot be stored or that already exists in any case.
    if (!IsStorableName(name) || IndexOf(name) >= 0)
        return -1;
    // A new level works at once: on, for everybody, until the user narrows it.
    TEventLevel level;
    level.Name = name;
    level.Enabled = true;
    level.Data.Users.push_back("*!*@*");
    FModel.Levels.push_back(std::move(level));
    Sort();
    // This is the index after sorting, not the position where the level was pushed.
    return IndexOf(name);
}

void TEventsEditor::DeleteLevel(int index)
{
    // Erasing shifts every later index down by one.
    if (Level(index))
        FModel.Levels.erase(FModel.Levels.begin() + index);
}

int TEventsEditor::RenameLevel(int index, const std::string& name)
{
    if (!Level(index) || !IsStorableName(name))
        return -1;
    const int taken = IndexOf(name);
    // Giving a level its own name in another case is allowed, because then taken equals index.
    if (taken >= 0 && taken != index)
        return -1;
    FModel.Levels[size_t(index)].Name = name;
    Sort();
    return IndexOf(name);
}

void TEventsEditor::SetLevelEnabled(int index, bool enabled)
{
    if (Level(index))
        FModel.Levels[size_t(index)].Enabled = enabled;
}

bool TEventsEditor::AddUser(int level, const std::string& mask)
{
    TEventStruct* data = Level(level);
    if (!data || mask.empty() ||
        std::any_of(data->Users.begin(), data->Users.end(), [&](const std::string& u) { return SameMask(u, mask); }))
        return false;
    data->Users.push_back(mask);
    return true;
}

bool TEventsEditor::EditUser(int level, int user, const std::string& mask)
{
    TEventStruct* data = Level(level);
    if (!data || user < 0 || size_t(user) >= data->Users.size() || mask.empty())
        return false;
    // Only the other masks are checked, so keeping a mask unchanged or changing only its case
    // succeeds.
    for (size_t i = 0; i < data->Users.size(); ++i)
        if (int(i) != user && SameMask(data->Users[i], mask))
            return false;
    data->Users[size_t(user)] = mask;
    return true;
}

void TEventsEditor::DeleteUser(int level, int user)
{
    TEventStruct* data = Level(level);
    if (data && user >= 0 && size_t(user) < data->Users.size())
        data->Users.erase(data->Users.begin() + user);
}

void TEventsEditor::SetEvents(int level, std::vector<std::string> lines)
{
    if (TEventStruct* data = Level(level))
        data->Events = std::move(lines);
}

bool TEventsEditor::Save()
{
    return SaveAs(FFile);
}

bool TEventsEditor::SaveAs(const std::string& file)
{
    TIniFile ini = IniOpen(file);
    // When the file cannot be read, the function returns false and leaves both the model and FFile
    // as they were.
    if (ini.Unreadable())
        return false;
    WriteEventsModel(ini, FModel);
    if (!IniCommit(ini))
        return false;
    // FFile follows the new file only after the model has been committed.
    FFile = file;
    TIniFile profile = IniOpen(FProfile);
    profile.WriteString("Events", "EventsFile", file);
    IniCommit(profile);
    // The switch of every server window that fires from this file follows the box.
    if (FServer && FServer->MainForm())
        for (TServerForm* server : FServer->MainForm()->ServerWindows())
            if (TSettings::EventsFilePath(server->Profile) == file)
                server->Settings.LevelsEnabled = FModel.Enabled;
    return true;
}

bool TEventsEditor::Load(const std::string& file)
{
    TIniFile ini = IniOpen(file);
    if (ini.Unreadable())
        return false;
    // A successful load replaces the whole model, so any unsaved edits are dropped.
    FFile = file;
    FModel = ReadEventsModel(ini);
    Sort();
    return true;
}
