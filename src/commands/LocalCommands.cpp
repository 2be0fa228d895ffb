// The commands that act on the client itself: windows, files and programs, the ignore and
// notify lists, event levels, user variables, plug-in libraries and SET.
#include "commands/LocalCommands.h"

#include "commands/CommandLine.h"
#include "commands/ConnectionCommands.h"
#include "commands/Interpreter.h"
#include "commands/UserVariables.h"
#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "platform/Plugins.h"
#include "services/IdentResponder.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"
#include "text/TextMarkup.h"
#include "windows/ChildForm.h"
#include "windows/OutputSetup.h"
#include "windows/WindowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>

namespace {

TServerForm* Server(const TVarInfo& context)
{
    return context.ServerWindow;
}

void Status(TServerForm* server, const std::string& text, int glyph = 12, TColourSlot slot = clStatus)
{
    // Defaults to glyph 12 in the status colour slot; Notify passes its own glyph and slot.
    server->Output.AddBmp(glyph, ColourOf(slot), text);
}

void Error(TServerForm* server, const std::string& text)
{
    server->Output.AddBmp(13, ColourOf(clError), text);
}

void Separator(TServerForm* server)
{
    server->Output.AddFg(ColourOf(clOutputFg), "-");
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    // Both sides are lower-cased by ASCII rules. An empty part is found in every text, so it
    // matches anything.
    return LowerAscii(text).find(LowerAscii(part)) != std::string::npos;
}

// A file name, possibly in double quotes, and the text after it.
void FileAndRest(const std::string& text, std::string& file, std::string& rest)
{
    // start is the first non-space character, or text.size() when the text holds only spaces.
    const size_t start = std::min(text.find_first_not_of(' '), text.size());
    if (start < text.size() && text[start] == '"') {
        const size_t close = text.find('"', start + 1);
        if (close != std::string::npos) {
            file = text.substr(start + 1, close - start - 1);
            // The rest begins two characters after the closing quote, skipping one separator.
            // "\"my file.txt\" abc" gives "my file.txt" and "abc". A closing quote at the very end
            // gives an empty rest.
            rest = close + 2 <= text.size() ? text.substr(std::min(close + 2, text.size())) : std::string();
            return;
        }
    }
    // Also reached when an opening quote is never closed; the quote then stays part of the file
    // name.
    const size_t space = text.find(' ', start);
    file = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    // "a.txt hello world" gives "a.txt" and "hello world"; a single word gives an empty rest.
    rest = space == std::string::npos ? std::string() : text.substr(space + 1);
}

// A file a user command names in the program folder; refused names are reported.
std::string ProgramFile(TServerForm* server, const std::string& name)
{
    const std::string path = FileInFolder(AppPath(), name);
    // An empty path means FileInFolder refused the name: it was empty or led out of the program
    // folder. Both cases are reported here, and callers return on the empty path.
    if (path.empty())
        Error(server, "Not a file of the program folder: " + name);
    return path;
}

// --- windows ---

void Clear(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    const std::string name = TCommandArgs(arguments).Word(0);
    TNimbalForm* window = nullptr;
    if (!name.empty()) {
        window = server->LookupWindow(name, "", false);
        // A name that is no window can still be the network name, which picks the server window.
        // Any other unknown name does nothing.
        if (!window && SameTextAscii(name, server->NetworkName))
            window = server;
        if (!window)
            return;
    } else if (TWindowHost* main = server->MainForm()) {
        // Without a name, the main window's active window is cleared; when there is none, the
        // server window is.
        window = main->ActiveWindow();
    }
    if (!window)
        window = server;
    // A server window is cleared through its TServerForm type; every other window is cleared
    // through the base type.
    if (auto* server2 = qobject_cast<TServerForm*>(window))
        server2->Output.Clear();
    else
        window->Output.Clear();
}

void Close(TVarInfo& context, const std::string&, const std::string&)
{
    if (context.Window)
        context.Window->Close();
}

void NewWindow(TVarInfo& context, const std::string&, const std::string& arguments)
{
    const std::string name = TCommandArgs(arguments).Word(0);
    if (name.empty())
        return;
    // OpenLocalWindow finds or makes the window, and only a TChildForm is marked as custom.
    if (auto* child = qobject_cast<TChildForm*>(OpenLocalWindow(Server(context), name)))
        child->SetKind(TChildForm::ckCustom);
}

void AutoType(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string text = args.Rest(1);
    // The text after the window name goes into that window's input. A name that is unknown, or is
    // no TChildForm, does nothing.
    if (auto* child = qobject_cast<TChildForm*>(Server(context)->LookupWindow(args.Word(0), "", false)))
        child->Input.SetText(text, text.size());
}

void Arrange(TVarInfo& context, const std::string& word, const std::string&)
{
    if (TWindowHost* main = Server(context)->MainForm())
        Q_EMIT main->ArrangeRequested(SameTextAscii(word, "tile") ? TWindowHost::arTile : TWindowHost::arCascade, 0, 0,
                                      0, 0);
}

void Display(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TNimbalForm* window = context.Window ? context.Window : server;
    std::string text = arguments;
    TCommandArgs args(arguments);
    // "> name text" shows text in the named window, or in the server window when name is the
    // network name. An unknown name shows nothing.
    if (args.Word(0) == ">") {
        const std::string name = args.Word(1);
        window = SameTextAscii(name, server->NetworkName) ? server : server->LookupWindow(name, "", false);
        if (!window)
            return;
        text = args.Rest(2);
    }
    // A backslash and one digit picks a colour from the first table; a second digit M picks two[M]
    // when M is below 6, else the default output colour, and the first digit then plays no part.
    // "\13 hi" uses two[3] and shows "hi".
    if (text.size() >= 2 && text[0] == '\\' && isdigit(static_cast<unsigned char>(text[1]))) {
        static const uint32_t one[] = {0xFFFFFF, 0x000000, 0x800000, 0x008000, 0x0000FF,
                                       0x000080, 0x800080, 0x008080, 0x00FFFF, 0x00FF00};
        static const uint32_t two[] = {0x808000, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x808080, 0xC0C0C0};
        uint32_t colour = one[text[1] - '0'];
        size_t codeLength = 2;
        if (text.size() >= 3 && isdigit(static_cast<unsigned char>(text[2]))) {
            const int m = text[2] - '0';
            colour = m < 6 ? two[m] : ColourOf(clOutputFg);
            codeLength = 3;
        }
        text.erase(0, codeLength);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        // A colour code with no text after it shows nothing.
        if (text.empty())
            return;
        window->Output.AddBmp(99, colour, MarkLinks(text, server->Settings.LinkHandler));
        return;
    }
    window->Output.AddFg(ColourOf(clOutputFg), MarkLinks(text, server->Settings.LinkHandler));
}

void HelpMe(TVarInfo& context, const std::string&, const std::string&)
{
    TServerForm* server = Server(context);
    TNimbalForm* window = context.Window ? context.Window : server;
    const uint32_t teal = 0x808000;
    auto separator = [&] { window->Output.AddFg(ColourOf(clOutputFg), "-"); };
    window->Output.AddBmp(5, teal, "Type a line and press Enter to talk in the current window; a line that starts "
                                   "with / is a command, such as /join #channel or /msg nick text.");
    separator();
    window->Output.AddBmp(5, teal, "Right-click a window or the nick list for its menu; aliases, popups and events "
                                   "are edited from the main menu.");
    separator();
    window->Output.AddBmp(5, teal, "The user guide (Help > Contents, F1) describes every file and command, with "
                                   "examples.");
    separator();
    // The main window's signal, by name: the frame shows the guide; headless nothing listens.
    if (TWindowHost* main = server->MainForm())
        QMetaObject::invokeMethod(main, "HelpRequested");
}

void Beep(TVarInfo&, const std::string&, const std::string& arguments)
{
    // The type is a number taken as 8 bits ("272" is 16); anything else is the simple beep.
    TCommandArgs args(arguments);
    const std::string word = args.Word(0);
    long long type = -1;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), type);
    // A word that is not wholly a number keeps -1 even when from_chars read a prefix: "3x" reads
    // 3, then falls back to -1, which masks to 255.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size())
        type = -1;
    Platform().SystemSound(SoundOfBeepType(int(type & 0xFF)));
}

void Save(TVarInfo& context, const std::string&, const std::string&)
{
    TServerForm* server = Server(context);
    if (!server->Settings.Save(server->Profile))
        Error(server, "Could not save the settings to " + server->Profile);
}

// --- files and programs ---

void Run(TVarInfo& context, const std::string&, const std::string& arguments)
{
    std::string file, rest;
    FileAndRest(arguments, file, rest);
    // Without a file name nothing runs and nothing is reported.
    if (file.empty())
        return;
    const std::vector<std::string> parameters = ParameterWords(rest);
    // Without parameters, the file is opened as a document first and started as a program only if
    // that fails. With parameters, it is only started, with the parameter words.
    const bool started = rest.empty() ? Platform().OpenDocument(file) || Platform().StartProgram(file, {})
                                      : Platform().StartProgram(file, parameters);
    if (!started)
        Error(Server(context), "Cannot run file: " + file);
}

// A name relative to the program folder, as EXECUTE takes its targets.
std::string InProgramFolder(const std::string& target)
{
    // absoluteFilePath leaves an absolute target unchanged and resolves a relative one against the
    // program folder.
    return QDir(QString::fromStdString(AppPath())).absoluteFilePath(QString::fromStdString(target)).toStdString();
}

void Execute(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TCommandArgs args(arguments);
    const std::string first = args.Word(0);
    char verb = 'o';
    std::string target = arguments;
    // A flag such as "-p" picks the verb by its second letter, and the target is the text after
    // the flag. Without a flag the verb is 'o' and the target is the whole argument.
    if (first.size() >= 2 && first[0] == '-') {
        verb = char(tolower(static_cast<unsigned char>(first[1])));
        target = args.Rest(1);
    }
    bool ok = false;
    // 's' opens the root folder and ignores the target. 'e' opens the target when it is a folder,
    // else the folder that holds it, with the target taken as typed. 'p' prints. Every other
    // letter opens the target.
    if (verb == 's')
        ok = Platform().OpenDocument(QDir::rootPath().toStdString());
    else if (verb == 'e')
        ok = Platform().OpenDocument(QFileInfo(QString::fromStdString(target)).isDir()
                                         ? target
                                         : QFileInfo(QString::fromStdString(target)).absolutePath().toStdString());
    else if (verb == 'p' && !target.empty())
        // Printing is the print spooler's, not the document's viewer.
#ifdef Q_OS_WIN
        ok = Platform().StartProgram("notepad.exe", {"/p", InProgramFolder(target)});
#else
        ok = Platform().StartProgram("lp", {InProgramFolder(target)});
#endif
    else if (!target.empty())
        ok = Platform().OpenDocument(InProgramFolder(target));
    if (!ok)
        Error(Server(context), "Cannot execute file: " + target);
}

void LoadUrl(TVarInfo& context, const std::string&, const std::string& arguments)
{
    const std::string address = TCommandArgs(arguments).Word(0);
    const int application = Server(context)->Settings.LinkApplication;
    // A LinkApplication outside 0 to 2 silently does nothing.
    if (address.empty() || application < 0 || application > 2)
        return;
    if (!OpenWebAddress(address, application))
        Error(Server(context), NoBrowserMessage(address));
}

void FileCopyOrMove(TVarInfo& context, const std::string& word, const std::string& arguments)
{
    TServerForm* server = Server(context);
    const bool move = SameTextAscii(word, "filemove");
    std::string source, rest, destination, ignored;
    FileAndRest(arguments, source, rest);
    // The destination is the first name of the rest; anything after it is ignored.
    FileAndRest(rest, destination, ignored);
    const std::string from = ProgramFile(server, source);
    std::string to = ProgramFile(server, destination);
    // Both names are checked before this return, so each refused one has already been reported.
    if (from.empty() || to.empty())
        return;
    if (QFileInfo(QString::fromStdString(to)).isDir())
        to = QDir(QString::fromStdString(to)).filePath(QFileInfo(QString::fromStdString(from)).fileName()).toStdString();
    const QString qFrom = QString::fromStdString(from), qTo = QString::fromStdString(to);
    // QFile::copy and QFile::rename do not overwrite an existing destination, so that case ends in
    // the failure message.
    const bool ok = move ? QFile::rename(qFrom, qTo) : QFile::copy(qFrom, qTo);
    if (ok)
        Status(server, std::string(move ? "Successfully moved file " : "Successfully copied file ") + source + " to " +
                           destination);
    else
        Error(server, std::string(move ? "Could not move file " : "Could not copy file ") + source + " to " +
                          destination);
}

void FileDel(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    std::string name, ignored;
    FileAndRest(arguments, name, ignored);
    const std::string path = ProgramFile(server, name);
    if (path.empty())
        return;
    // Only an existing file can be moved to the trash; a missing one gets the failure message.
    if (QFileInfo::exists(QString::fromStdString(path)) && Platform().MoveToTrash(path))
        Status(server, "Deleted file " + name + " to the Recycle Bin");
    else
        Error(server, "Could not delete file " + name);
}

void Write(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    char action = 'A';
    long long line = 0;
    size_t next = 0;
    const std::string first = args.Word(0);
    if (!first.empty() && first[0] == '-') {
        action = first.size() < 2 ? 'C' : char(toupper(static_cast<unsigned char>(first[1])));
        if (action != 'C' && action != 'D' && action != 'I' && action != 'R')
            action = 'A';
        line = first.size() > 2 ? ParseInteger(first.substr(2)).value_or(0) : 0;
        next = 1;
    }
    const std::string name = args.Word(next);
    if (name.empty())
        return;
    const std::string text = args.Rest(next + 1);
    const std::string path = ProgramFile(server, name);
    if (path.empty())
        return;
    bool exists = false;
    std::vector<std::string> lines = ReadTextLines(path, exists);
    // Line numbers are 1-based: with 4 lines, 1 to 4 are in the list and 0 or 5 are not.
    const bool inList = line >= 1 && line <= static_cast<long long>(lines.size());
    switch (action) {
    case 'C': lines.clear(); break;
    case 'D':
        if (inList)
            lines.erase(lines.begin() + (line - 1));
        break;
    case 'I':
        // An insert outside the list appends. Delete and replace outside the list change nothing,
        // but the file is still rewritten.
        if (inList)
            lines.insert(lines.begin() + (line - 1), text);
        else
            lines.push_back(text);
        break;
    case 'R':
        if (inList)
            lines[size_t(line - 1)] = text;
        break;
    default: lines.push_back(text); break;
    }
    // A failed write throws and abandons the rest of the line, where the copy, move and delete
    // commands only report and go on.
    if (!WriteTextLines(path, lines))
        throw ECommandError{"Cannot write file " + path};
}

void WriteIni(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    // A file, a section and a key are required; the value is the rest and may be empty.
    if (args.Word(2).empty())
        return;
    const std::string path = ProgramFile(server, args.Word(0));
    if (!path.empty() && !IniWrite(path, args.Word(1), args.Word(2), args.Rest(3)))
        Error(server, "Could not write " + path);
}

void RemIni(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    if (args.Word(1).empty())
        return;
    const std::string path = ProgramFile(server, args.Word(0));
    if (path.empty())
        return;
    // Without a key the whole section is erased, and only if it exists; a missing section ends
    // quietly without a write.
    if (args.Word(2).empty() && !IniCached(path)->SectionExists(args.Word(1)))
        return;
    if (!IniErase(path, args.Word(1), args.Word(2)))
        Error(server, "Could not write " + path);
}

void ExecRead(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    size_t number = 0;
    size_t next = 0;
    const std::string first = args.Word(0);
    if (first.size() == 3 && first[0] == '-' && first[1] == 'L' && isdigit(static_cast<unsigned char>(first[2]))) {
        number = std::max<size_t>(1, size_t(first[2] - '0'));
        next = 1;
    }
    std::string name, ignored;
    FileAndRest(args.Rest(next), name, ignored);
    const std::string path = FileInFolder(AppPath(), name);
    bool exists = false;
    const std::vector<std::string> lines = path.empty() ? std::vector<std::string>() : ReadTextLines(path, exists);
    // A refused name leaves the path empty and exists false, so it throws like an unreadable file.
    if (!exists)
        throw ECommandError{"Cannot read file " + name};
    if (lines.empty())
        return;
    const std::string line = number >= 1 && number <= lines.size()
                                 ? lines[number - 1]
                                 : lines[QRandomGenerator::global()->bounded(quint32(lines.size()))];
    // With an audience, the line runs with context.Nick as its parameter words. Without one, it
    // runs as an evaluated line of the server window.
    if (!context.Audience.empty())
        server->Interpreter->ExecuteWithParameters(context.Nick, context.Audience, line);
    else
        server->Interpreter->ExecuteLine("", line, true);
}

void SaveBuffer(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TWindowHost* main = server->MainForm();
    TNimbalForm* window = main && main->ActiveWindow() ? main->ActiveWindow() : server;
    std::string name, ignored;
    FileAndRest(arguments, name, ignored);
    if (name.empty()) {
        // Without a name, SaveOutputBuffer is given an empty name, and any error text it returns
        // ends the line.
        const std::string error = SaveOutputBuffer(window->Output, std::string());
        if (!error.empty())
            throw ECommandError{error};
        return;
    }
    // A name is taken relative to the log folder; a name that leaves it throws.
    const std::string path = FileInFolder(LogPath(), name);
    if (path.empty())
        throw ECommandError{"Cannot write file " + name};
    std::vector<std::string> lines;
    window->Output.Lines().ForEach([&](std::string_view line) { lines.emplace_back(line); });
    if (!WriteTextLines(path, lines))
        throw ECommandError{"Cannot write file " + path};
}

void PlayMedia(TVarInfo& context, const std::string&, const std::string& arguments)
{
    if (!LocalCommandSeams().PlayMedia) {
        Error(Server(context), "The media player is not available");
        return;
    }
    std::string file, ignored;
    FileAndRest(arguments, file, ignored);
    // When the whole argument is "-s", an empty file name is passed to the seam.
    LocalCommandSeams().PlayMedia(Server(context), SameTextAscii(arguments, "-s") ? std::string() : file);
}

// --- lists, events and variables ---

// IGNORE, ADDUSER and REMUSER: a word with "@" is the mask, else the nick's mask by type.
std::string MaskOf(const TVarInfo& context, const std::string& word, const std::string& type)
{
    return word.find('@') != std::string::npos ? word : BanMask(context, word, type);
}

void Ignore(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    const std::string first = args.Word(0);
    if (first.empty())
        return;
    std::vector<std::string>& list = server->Settings.IgnoreList;
    if (first[0] == '-') {
        // Only the "-d" flag is acted on; any other flag does nothing.
        if (!SameTextAscii(first, "-d"))
            return;
        const std::string mask = args.Word(1);
        // The first entry that contains the given text, ignoring case, is removed. "-d bob" can
        // remove a mask that only contains "bob", and "-d" alone, with an empty mask, removes the
        // first entry.
        auto it = std::find_if(list.begin(), list.end(), [&](const std::string& e) { return ContainsNoCase(e, mask); });
        if (it != list.end()) {
            list.erase(it);
            Status(server, mask + " has been removed from the ignore list");
        } else {
            Error(server, mask + " not found in ignore list");
        }
        Separator(server);
        return;
    }
    const std::string mask = MaskOf(context, first, args.Word(1));
    // A mask counts as present when any entry contains it, so "a@b" is not added next to "xa@bc".
    if (std::any_of(list.begin(), list.end(), [&](const std::string& e) { return ContainsNoCase(e, mask); })) {
        Status(server, mask + " is already in the ignore list");
        return;
    }
    list.push_back(mask);
    Status(server, "Added " + mask + " to ignore list");
}

void Notify(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    std::string first = args.Word(0);
    if (first.empty())
        return;
    bool remove = false;
    if (first[0] == '-') {
        if (!SameTextAscii(first, "-d"))
            return;
        remove = true;
        first = args.Word(1);
        if (first.empty())
            return;
    }
    const std::string& nick = first;
    // The profile's stored list and the in-memory NotifyList are updated together; a nick found in
    // either one counts as listed.
    TIniFile profile = IniOpen(server->Profile);
    std::vector<std::string> stored = profile.ReadList("Notify");
    auto& list = server->NotifyList;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return SameTextAscii(e.Nick, nick); });
    auto same = [&](const std::string& e) { return SameTextAscii(e, nick); };
    if (remove) {
        const bool found = it != list.end() || std::any_of(stored.begin(), stored.end(), same);
        if (it != list.end())
            list.erase(it);
        stored.erase(std::remove_if(stored.begin(), stored.end(), same), stored.end());
        if (found)
            Status(server, nick + " has been removed from the notify list", 14, clNotify);
        else
            Error(server, nick + " not found in the notify list");
    } else {
        const bool found = it != list.end() || std::any_of(stored.begin(), stored.end(), same);
        if (found) {
            Error(server, nick + " is already on the notify list");
        } else {
            list.push_back({nick, false});
            stored.push_back(nick);
            Status(server, nick + " has been added to the notify list", 14, clNotify);
        }
    }
    // The stored list is sorted ignoring case, and entries that differ only in case collapse to
    // one. It is written back even when nothing changed.
    std::sort(stored.begin(), stored.end(),
              [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); });
    stored.erase(std::unique(stored.begin(), stored.end(),
                             [](const std::string& a, const std::string& b) { return SameTextAscii(a, b); }),
                 stored.end());
    profile.WriteList("Notify", "", stored);
    IniCommit(profile);
    // Asked at once, so an added nick is reported without waiting for the next poll; polling
    // the user switched off (SET NOTIFY OFF) stays off.
    if (server->Notify->Polling())
        server->Notify->Restart();
    if (TWindowHost* main = server->MainForm())
        main->RefreshNotifyTree(server);
}

void LevelSwitch(TVarInfo& context, const std::string& word, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    // "-q" anywhere in the arguments, in any case, makes the call quiet and moves the level to the
    // second word: "/enable -q name" gives level "name".
    const bool quiet = ContainsNoCase(arguments, "-q");
    const std::string level = quiet ? args.Word(1) : args.Word(0);
    if (!LocalCommandSeams().EnableLevel) {
        Error(server, "Event levels are not available");
        return;
    }
    // The command word decides: ENABLE switches the level on, DISABLE switches it off.
    LocalCommandSeams().EnableLevel(server, level, SameTextAscii(word, "enable"), quiet);
}

void LevelUser(TVarInfo& context, const std::string& word, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TCommandArgs args(arguments);
    // Both a level and a nick or mask are required.
    if (args.Word(1).empty())
        return;
    if (!LocalCommandSeams().LevelUser) {
        Error(server, "Event levels are not available");
        return;
    }
    const std::string mask = MaskOf(context, args.Word(1), args.Word(2));
    LocalCommandSeams().LevelUser(server, args.Word(0), mask, SameTextAscii(word, "adduser"));
}

void Define(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TUserVariables& variables = TUserVariables::Instance();
    // Arguments that are empty or only spaces list every variable.
    if (arguments.find_first_not_of(' ') == std::string::npos) {
        for (const std::string& entry : variables.Entries())
            Status(server, entry);
        Separator(server);
        return;
    }
    const size_t eq = arguments.find('=');
    if (eq == std::string::npos)
        return;
    // The name is everything before the first '=', lower-cased; the value is everything after it,
    // spaces kept. "Foo = bar" defines "foo " with the value " bar".
    variables.Define(LowerAscii(arguments.substr(0, eq)), arguments.substr(eq + 1));
}

void Undefine(TVarInfo&, const std::string&, const std::string& arguments)
{
    const std::string name = TCommandArgs(arguments).Word(0);
    if (!name.empty())
        TUserVariables::Instance().Undefine(name);
}

// --- plug-ins ---

void Dll(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    if (!server->Settings.PluginEnable) {
        Error(server, "Plugins not enabled");
        Separator(server);
        return;
    }
    TCommandArgs args(arguments);
    // A library and a function name are required. The rest is data that the call may change.
    if (args.Word(1).empty())
        return;
    std::string data = args.Rest(2);
    std::string parameters;
    const std::optional<int> result = CallPlugin(args.Word(0), args.Word(1), data, parameters, 0, 0);
    // When the call returns 2, the returned data (at most 255 characters) and the parameters run
    // as a line for the same audience.
    if (result && *result == 2)
        server->Interpreter->ExecuteLine(context.Audience, data.substr(0, 255) + " " + parameters, true);
}

// --- SET ---

void Set(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = Server(context);
    TSettings& settings = server->Settings;
    TCommandArgs args(arguments);
    const std::string option = UpperAscii(args.Word(0));
    if (option.empty())
        return;
    const std::string typedValue = args.Word(1);
    const std::string value = UpperAscii(typedValue);
    const std::string rest = args.Rest(2);
    // Options in kFree take any value; those in kSwitches take only ON or OFF.
    static const char* const kFree[] = {"TITLE", "SOUNDPATH", "GETPATH", "SENDPATH", "NICKLIST"};
    static const char* const kSwitches[] = {"CMDBAR", "CHANLIST", "EVENTS", "IGNORE", "STATUSBAR", "TABS",
                                            "TOOLBAR", "CTCP", "OPPANEL", "DEFPOS", "AUTOMIN", "FLOOD",
                                            "HILITEOWN", "HEADERS", "IDENTD", "NOPOPUP", "NOTIFY", "SOUND",
                                            "TAG", "TIMESTAMPS"};
    const bool free = std::any_of(std::begin(kFree), std::end(kFree), [&](const char* o) { return option == o; });
    const bool known = free || std::any_of(std::begin(kSwitches), std::end(kSwitches),
                                           [&](const char* o) { return option == o; });
    if (!known) {
        Error(server, "\"" + option + "\" option not recognized");
        return;
    }
    // The value was upper-cased, so "on" and "Off" are accepted as well.
    if (!free && value != "ON" && value != "OFF") {
        Error(server, "Allowed values for " + option + " are \"ON\" and \"OFF\"");
        return;
    }
    const bool on = value == "ON";
    // A folder as typed: upper-cased it would name another folder on a case-sensitive disk.
    const std::string folder = args.Rest(1);
    TWindowHost* main = server->MainForm();

    if (option == "TITLE") {
        if (main) {
            // The title uses the text after the option exactly as typed.
            main->Title = "Nimbal IRC [" + args.Rest(1) + "]";
            Q_EMIT main->TitleChanged(QString::fromStdString(main->Title));
        }
    } else if (option == "GETPATH") {
        SetGetPath(folder);
    } else if (option == "SENDPATH") {
        SetSendPath(folder);
    } else if (option == "SOUNDPATH") {
        SetSoundPath(folder);
    } else if (option == "EVENTS") {
        settings.SetLevelsEnabled(on);
    } else if (option == "IGNORE") {
        settings.IgnoreEnabled = on;
    } else if (option == "CTCP") {
        server->FSock->CTCPDisabled = !on;
        Status(server, "CTCP is set " + value);
    } else if (option == "AUTOMIN" || option == "NOPOPUP") {
        settings.NoInterrupt = on;
    } else if (option == "FLOOD") {
        // The number after ON is the interval, 500 when it is missing or does not parse, and
        // clamped to 1 to 60000: "SET FLOOD ON 100000" gives 60000. OFF passes 0.
        const int ms = int(ParseInteger(rest.substr(0, rest.find(' '))).value_or(500));
        settings.SetOutgoingFloodControl(on, on ? std::clamp(ms, 1, 60000) : 0);
    } else if (option == "HILITEOWN") {
        settings.HighlightOwn = on;
    } else if (option == "SOUND") {
        settings.MediaEnabled = on;
    } else if (option == "TIMESTAMPS") {
        settings.Timestamps = on;
        server->Output.SetTimeStamps(on);
        // The new time-stamp setting applies to the server window and to each of its child
        // windows.
        for (TNimbalForm* window : server->ChildWindows())
            window->Output.SetTimeStamps(on);
    } else if (option == "IDENTD") {
        TIdentResponder::Instance().Switch(server, on);
    } else if (option == "NOTIFY") {
        if (server->Notify)
            server->Notify->SetPolling(on);
    } else if (!LocalCommandSeams().ViewOption ||
               !LocalCommandSeams().ViewOption(server, context.Window, option, value)) {
        // The windows' looks (bars, panels, positions) belong to the main window; without one
        // (headless) there is nothing to change.
        Error(server, "\"" + option + "\" cannot be changed here");
    }
}

} // namespace

TNimbalForm* OpenLocalWindow(TServerForm* server, const std::string& name)
{
    // A new window of a name that is no channel is made as a query, which may ask the server
    // who the name is; this one is nobody.
    const bool whois = server->Settings.WhoisOnMsg;
    // The setting is switched off only around the lookup and then restored to its earlier value.
    server->Settings.WhoisOnMsg = false;
    TNimbalForm* window = server->LookupWindow(name, "", true);
    server->Settings.WhoisOnMsg = whois;
    return window;
}

TLocalCommandSeams& LocalCommandSeams()
{
    // One set of seams shared by every interpreter; the handlers check each member before calling
    // it.
    static TLocalCommandSeams seams;
    return seams;
}

std::string FileInFolder(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return {};
    const QString typed = QString::fromStdString(name);
    // An absolute name is only cleaned and is not held to the folder.
    if (QFileInfo(typed).isAbsolute())
        return QDir::cleanPath(typed).toStdString();
    const QString base = QDir::cleanPath(QString::fromStdString(folder));
    // Backslashes become slashes before cleaning. With folder "/app", "logs\..\a.txt" gives
    // "/app/a.txt", while "../x" gives "/x", which is outside the folder and returns empty. The
    // folder itself, as ".", is accepted.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + QString(typed).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (path != base && !path.startsWith(base + QLatin1Char('/')))
        return {};
    return path.toStdString();
}

void RegisterLocalCommands(TInterpreter& interpreter, TServerForm* server)
{
    // The window commands are registered first; a later entry here with a name they already took
    // is refused.
    RegisterWindowCommands(interpreter, server);
    // RUNMENU is registered as a handler that does nothing, so "/runmenu" never reaches an alias
    // or the server.
    const std::pair<const char*, TCommandHandler> commands[] = {
        {"ADDUSER", LevelUser},
        {"AUTOTYPE", AutoType},
        {"BEEP", Beep},
        {"CASCADE", Arrange},
        {"CLEAR", Clear},
        {"CLOSE", Close},
        {"DEFINE", Define},
        {"DISABLE", LevelSwitch},
        {"DISPLAY", Display},
        {"DLL", Dll},
        {"ENABLE", LevelSwitch},
        {"EXECREAD", ExecRead},
        {"EXECUTE", Execute},
        {"FILECOPY", FileCopyOrMove},
        {"FILEDEL", FileDel},
        {"FILEMOVE", FileCopyOrMove},
        {"HELPME", HelpMe},
        {"IGNORE", Ignore},
        {"LOADURL", LoadUrl},
        {"NEWWINDOW", NewWindow},
        {"NOTIFY", Notify},
        {"PLAYMEDIA", PlayMedia},
        {"REMINI", RemIni},
        {"REMUSER", LevelUser},
        {"RUN", Run},
        {"RUNMENU", [](TVarInfo&, const std::string&, const std::string&) {}},
        {"SAVE", Save},
        {"SAVEBUFFER", SaveBuffer},
        {"SET", Set},
        {"TILE", Arrange},
        {"UNDEFINE", Undefine},
        {"WRITE", Write},
        {"WRITEINI", WriteIni},
    };
    for (const auto& [name, handler] : commands)
        interpreter.RegisterCommand(name, handler);
}
