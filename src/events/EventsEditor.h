#pragma once

#include "events/EventsFile.h"

#include <QPointer>

#include <string>

class TServerForm;

// What the "Automated Events & Controls" window edits: a copy of the whole events file, its
// levels sorted by name (without regard to case), written back only by Save or SaveAs.
class TEventsEditor
{
public:
    // Opens the events file of the server window's profile (without one, the active profile's).
    explicit TEventsEditor(TServerForm* server);

    const std::string& FileName() const { return FFile; }
    const TEventsModel& Model() const { return FModel; }
    int IndexOf(const std::string& name) const;

    // A name the file can hold as a section and a key: not empty, no "[", "]", "=" or line
    // end, no leading ";", not "Levels".
    static bool IsStorableName(const std::string& name);

    // A new level, enabled, with the one user mask "*!*@*" and no events; -1 when the name is
    // taken (without regard to case) or cannot be stored.
    int AddLevel(const std::string& name);
    void DeleteLevel(int index);
    // The renamed level's new index; -1 (nothing changed) when the name is taken or unstorable.
    int RenameLevel(int index, const std::string& name);
    void SetLevelEnabled(int index, bool enabled);
    void SetEnabled(bool enabled) { FModel.Enabled = enabled; }

    // User masks: a mask already listed (without regard to case) is not added twice (false).
    bool AddUser(int level, const std::string& mask);
    bool EditUser(int level, int user, const std::string& mask);
    void DeleteUser(int level, int user);
    // The level's event lines, one per line of the editor.
    void SetEvents(int level, std::vector<std::string> lines);

    // Writes [Levels] and every listed level's section, then makes the file the profile's
    // events file. False (and nothing recorded) when the file could not be written.
    bool Save();
    bool SaveAs(const std::string& file);
    // Reads another file into the editor (the file that Save then writes).
    bool Load(const std::string& file);

private:
    void Sort();
    TEventStruct* Level(int index);

    QPointer<TServerForm> FServer; // the editor may outlive its server window
    std::string FProfile;
    std::string FFile;
    TEventsModel FModel;
};
