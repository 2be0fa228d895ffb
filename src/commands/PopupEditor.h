#pragma once

#include "commands/Popups.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// How a popup line reads, for the editor's hint.
inline constexpr const char* kPopupFormatHint =
    "One item a line:  Caption,:/command      A caption alone heads a submenu;  -  is a separator.\n"
    ".Caption,:/command  goes into the submenu of the item above (each dot one level);  "
    "Caption,12:/command  shows image 12.\n"
    "In commands:  #  the channel,  $1  the channel or query partner (nick list: the first selected "
    "nick),  $nick  every selected nick,  |  between two commands.";

// The line "Add item" writes: depth dots, the caption (without the commas and leading dots
// that would make it read as something else), ",:" and the command on one line.
std::string PopupItemLine(int depth, const std::string& caption, const std::string& command);

// Why a line will not read as the user meant it (empty when it reads well): the editor
// marks such lines.
std::string PopupLineProblem(std::string_view line);

// What the popup editor edits: the five popup files of a profile, one tab each, as text.
// Files are written only by Save (all tabs), SaveTab or Test.
class TPopupEditor
{
public:
    struct TTab
    {
        const char* Title;  // "Server Window" ...
        TPopupKind Kind;    // its profile key is PopupKey(Kind)
        std::string File;   // full path
        std::string Text;   // lines separated by LF
    };
    static constexpr int kTabs = 5;

    explicit TPopupEditor(const std::string& profile);

    const std::string& Profile() const { return FProfile; }
    const TTab& Tab(int index) const { return FTabs[size_t(index)]; }
    void SetText(int index, const std::string& text);

    // Reads a file into the tab and records it under the tab's key; false (and nothing
    // changed) when it cannot be read.
    bool Load(int index, const std::string& file);
    // Writes the tab to a file and records it; false when the write failed (the old file stays).
    bool SaveTab(int index, const std::string& file);
    // Writes every tab to its file and records all five; false when a write failed.
    bool SaveAll();
    // Writes the tab to "~ntp.tmp" in the temporary folder; that path, or empty on failure.
    std::string WriteTestFile(int index) const;

private:
    void Record(int index, const std::string& file);

    std::string FProfile;
    std::array<TTab, kTabs> FTabs;
};
