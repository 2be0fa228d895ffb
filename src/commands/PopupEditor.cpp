/*
 * Builds and checks popup-menu lines for the editor, and keeps the five popup files of a profile
 * as editable text. The constructor reads each tab's file, found through PopupFilePath, into one
 * LF-joined string, and SetText replaces a tab's text. SaveTab, SaveAll and WriteTestFile write
 * the text back through EditorTextLines and drop the file from the popup cache, so the next
 * PopupCached call parses it again. Load and a successful SaveTab store the chosen path under the
 * tab's key in the profile's Popups section, where PopupFilePath looks for the kind's file.
 */
#include "commands/PopupEditor.h"

#include "commands/Aliases.h"

#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"

#include <QDir>

#include <algorithm>

namespace {

// Puts one LF between lines and none after the last one, so an empty vector gives an empty string.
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

std::string PopupItemLine(int depth, const std::string& caption, const std::string& command)
{
    // Depth is clamped to 0..20 dots. Example: depth 1, caption " .Op, all" and command " /op
    // $nick\n" give ".Op all,:/op $nick ". The leading space and dot and the comma leave the
    // caption, the newline becomes a space, and only the command's leading spaces are trimmed.
    std::string line(size_t(std::clamp(depth, 0, 20)), '.');
    std::string name;
    for (char c : caption)
        if (c != ',' && c != '\r' && c != '\n' && !(name.empty() && (c == '.' || c == ' ')))
            name += c;
    line += name;
    std::string cmd;
    for (char c : command)
        cmd += c == '\r' || c == '\n' ? ' ' : c;
    const size_t start = cmd.find_first_not_of(' ');
    cmd = start == std::string::npos ? std::string() : cmd.substr(start);
    // An empty command writes no ",:", so the line reads as a submenu heading.
    if (!cmd.empty())
        line += ",:" + cmd;
    return line;
}

std::string PopupLineProblem(std::string_view line)
{
    // Dots only set the depth; the rest is checked the way ParseLine reads it.
    while (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    if (line.empty() || line == "-")
        return {};
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        // "Whois:/whois $1": meant as an item, shown as a heading with the whole line.
        if (line.find(":/") != std::string_view::npos)
            return "no comma before the command: write Caption,:/command";
        return {};
    }
    if (comma == 0)
        return "no caption before the comma";
    const std::string_view rest = line.substr(comma + 1);
    const size_t colon = rest.find(':');
    const std::string_view image = rest.substr(0, colon);
    // Example: "Op,/op" has no ':', so image is "/op", which is not a number, and the message
    // suggests "Caption,:/op". "Op,12" has a number but no command.
    const bool number = !image.empty() && image.find_first_not_of("0123456789") == std::string_view::npos;
    if (colon == std::string_view::npos)
        return number || image.empty() ? "no command: write Caption,:/command"
                                       : "no ':' before the command: write Caption,:" + std::string(rest);
    if (!image.empty() && !number)
        return "the image between ',' and ':' is not a number";
    return {};
}

TPopupEditor::TPopupEditor(const std::string& profile)
    : FProfile(profile),
      FTabs{{{"Server Window", TPopupKind::Server, {}, {}},
             {"Channel (Names List)", TPopupKind::NickList, {}, {}},
             {"Channel (Main Pane)", TPopupKind::Channel, {}, {}},
             {"Private Msg/DCC", TPopupKind::Query, {}, {}},
             {"Main Menu", TPopupKind::Main, {}, {}}}}
{
    // The found flag is not used: a missing file reads as no lines, so its tab starts empty.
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
    // No bounds check here, so callers pass an index already checked.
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
    // The cache entry is dropped even when the write fails, so the next PopupCached reads whatever
    // the file now holds.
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
    // Every tab writes this same path, so each test replaces the previous one. Forgetting the
    // cache entry makes a menu built from the file show the new text.
    const std::string file = QDir::temp().filePath(QStringLiteral("~ntp.tmp")).toStdString();
    if (!WriteTextLines(file, EditorTextLines(FTabs[size_t(index)].Text)))
        return {};
    PopupFileWritten(file);
    return file;
}
