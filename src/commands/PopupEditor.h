#pragma once

#include "commands/Popups.h"

#include <array>
#include <string>
#include <vector>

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
