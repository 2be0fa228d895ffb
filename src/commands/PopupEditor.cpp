#include "commands/PopupEditor.h"

#include "commands/Aliases.h"

#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"

#include <QDir>

namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    return text;
}

} // namespace

TPopupEditor::TPopupEditor(const std::string& profile)
    : FProfile(profile),
      FTabs{{{"Server Window", TPopupKind::Server, {}, {}},
             {"Channel (Names List)", TPopupKind::NickList, {}, {}},
             {"Channel (Main Pane)", TPopupKind::Channel, {}, {}},
             {"Private Msg/DCC", TPopupKind::Query, {}, {}},
             {"Main Menu", TPopupKind::Main, {}, {}}}}
{
    for (TTab& tab : FTabs) {
        tab.File = PopupFilePath(profile, tab.Kind);
        bool exists = false;
        tab.Text = JoinLines(ReadTextLines(tab.File, exists));
    }
}

void TPopupEditor::SetText(int index, const std::string& text)
{
    if (index >= 0 && index < kTabs)
        FTabs[size_t(index)].Text = text;
}

void TPopupEditor::Record(int index, const std::string& file)
{
    FTabs[size_t(index)].File = file;
    TIniFile profile = IniOpen(FProfile);
    profile.WriteString("Popups", PopupKey(FTabs[size_t(index)].Kind), file);
    IniCommit(profile);
}

bool TPopupEditor::Load(int index, const std::string& file)
{
    if (index < 0 || index >= kTabs)
        return false;
    bool exists = false;
    std::vector<std::string> lines = ReadTextLines(file, exists);
    if (!exists)
        return false;
    FTabs[size_t(index)].Text = JoinLines(lines);
    Record(index, file);
    return true;
}

bool TPopupEditor::SaveTab(int index, const std::string& file)
{
    if (index < 0 || index >= kTabs)
        return false;
    const bool ok = WriteTextLines(file, EditorTextLines(FTabs[size_t(index)].Text));
    PopupFileWritten(file);
    if (ok)
        Record(index, file);
    return ok;
}

bool TPopupEditor::SaveAll()
{
    bool ok = true;
    for (int i = 0; i < kTabs; ++i)
        ok = SaveTab(i, FTabs[size_t(i)].File) && ok;
    return ok;
}

std::string TPopupEditor::WriteTestFile(int index) const
{
    if (index < 0 || index >= kTabs)
        return {};
    const std::string file = QDir::temp().filePath(QStringLiteral("~ntp.tmp")).toStdString();
    if (!WriteTextLines(file, EditorTextLines(FTabs[size_t(index)].Text)))
        return {};
    PopupFileWritten(file);
    return file;
}
