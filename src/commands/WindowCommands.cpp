// Commands on windows and on the program itself: MIN, MAX, DETACH, CHANMODE, SETUP, DEBUG, ?,
// HELP, LOGIN, SAVEVERSIONINFO, WHEREIS and FIND.
#include "commands/LocalCommands.h"

#include "Version.h"
#include "commands/CommandLine.h"
#include "commands/CommandReference.h"
#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "services/UpdateCheck.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "text/DelphiFormat.h"
#include "windows/ChildForm.h"
#include "windows/WindowHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

// Writes to the server window's own output, not to the window the command ran in. Error below does
// the same with another bitmap index and the error colour.
void Status(TServerForm* server, const std::string& text)
{
    server->Output.AddBmp(12, ColourOf(clStatus), text);
}

void Error(TServerForm* server, const std::string& text)
{
    server->Output.AddBmp(13, ColourOf(clError), text);
}

// --- windows ---

void Min(TVarInfo& context, const std::string&, const std::string&)
{
    // A minimised window is hidden; its tab brings it back.
    if (context.Window)
        context.Window->HideWindow();
}

// Without the window-request seam, the command does nothing and says nothing.
void Max(TVarInfo& context, const std::string&, const std::string&)
{
    if (context.Window && LocalCommandSeams().WindowRequest)
        LocalCommandSeams().WindowRequest(context.Window, TLocalCommandSeams::wrMaximize);
}

void Detach(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = context.ServerWindow;
    // "-r" may come before or after the window's name.
    bool back = false;
    std::string name;
    TCommandArgs args(arguments);
    // The loop stops at the first empty word. The first word other than "-r" is the name and later
    // words are ignored, so "/detach -r #a" and "/detach #a -r" both attach #a again.
    for (size_t i = 0; !args.Word(i).empty(); ++i) {
        if (SameTextAscii(args.Word(i), "-r"))
            back = true;
        else if (name.empty())
            name = args.Word(i);
    }
    if (name.empty())
        return;
    // The network's name stands for the server window itself. A name that matches no window does
    // nothing.
    TNimbalForm* window = SameTextAscii(name, server->NetworkName) ? server : server->LookupWindow(name, "", false);
    if (!window)
        return;
    if (!LocalCommandSeams().WindowRequest) {
        Error(server, "Detaching windows is not available");
        return;
    }
    LocalCommandSeams().WindowRequest(window, back ? TLocalCommandSeams::wrAttach : TLocalCommandSeams::wrDetach);
}

void ChanMode(TVarInfo& context, const std::string&, const std::string&)
{
    TWindowHost* main = context.ServerWindow->MainForm();
    auto* channel = qobject_cast<TChildForm*>(context.Window);
    // Runs only when the command's window is a channel form and is also the main host's active
    // window.
    if (!channel || !main || main->ActiveWindow() != channel)
        return;
    if (!LocalCommandSeams().ChannelSettings) {
        Error(context.ServerWindow, "The channel settings dialog is not available");
        return;
    }
    LocalCommandSeams().ChannelSettings(channel);
}

void Setup(TVarInfo& context, const std::string&, const std::string& arguments)
{
    if (!LocalCommandSeams().Setup) {
        Error(context.ServerWindow, "The settings dialog is not available");
        return;
    }
    // Everything after the command word is passed on to the settings dialog.
    LocalCommandSeams().Setup(context.ServerWindow, TCommandArgs(arguments).Rest(0));
}

// --- the debug window: every line received and sent while it is open ---

// Not a name anyone on IRC can have.
const char* const kDebugWindow = "(Debug)";

// The server windows' debug windows; a closed window ends the recording.
std::map<const TServerForm*, QPointer<TChildForm>>& DebugWindows()
{
    // A QPointer clears itself when its window is deleted, so a stale entry reads as null.
    static std::map<const TServerForm*, QPointer<TChildForm>> windows;
    return windows;
}

// Writes only while this server has a debug window that is still alive and still listed under
// "(Debug)" in the server's windows. Otherwise the line is dropped.
void Record(TServerForm* server, const char* direction, std::string_view line)
{
    auto it = DebugWindows().find(server);
    if (it == DebugWindows().end() || !it->second ||
        server->LookupWindow(kDebugWindow, "", false) != it->second)
        return;
    it->second->Output.AddFg(ColourOf(clOutputFg), direction + std::string(line));
}

void Debug(TVarInfo& context, const std::string&, const std::string&)
{
    TServerForm* server = context.ServerWindow;
    // operator[] adds an empty entry for a server seen for the first time.
    QPointer<TChildForm>& window = DebugWindows()[server];
    // A closed window leaves the server's list before it is deleted.
    if (window && server->LookupWindow(kDebugWindow, "", false) != window)
        window = nullptr;
    if (window) {
        window->ShowWindow();
        return;
    }
    // This flag on the server object makes the hooks install once per server. Reopening a closed
    // window only makes a new form, and Record finds it through the map.
    const bool hooked = server->property("nimbalDebugHooked").toBool();
    window = qobject_cast<TChildForm*>(OpenLocalWindow(server, kDebugWindow));
    if (!window)
        return;
    window->SetKind(TChildForm::ckCustom);
    window->IsDebugWindow = true;
    window->SetCaption("Debug");
    window->ShowWindow();
    if (hooked)
        return;
    // The connection's raw-line and send events keep their handlers; the copies go first to them.
    server->setProperty("nimbalDebugHooked", true);
    TXiRC* sock = server->FSock;
    const QPointer<TServerForm> owner = server;
    // Erasing the entry when the server is destroyed keeps a later object at the same address from
    // finding the old window.
    QObject::connect(server, &QObject::destroyed, [key = static_cast<const TServerForm*>(server)] {
        DebugWindows().erase(key);
    });
    // Each hook first calls the handler it replaced, then copies the line. owner is a QPointer, so
    // once the server is deleted nothing is recorded.
    sock->OnRaw = [previous = sock->OnRaw, owner](std::string_view text) {
        if (previous)
            previous(text);
        if (owner)
            Record(owner, "<- ", text);
    };
    sock->OnSend = [previous = sock->OnSend, owner](std::string_view data) {
        if (previous)
            previous(data);
        std::string_view line = data;
        // Sent data carries its line ending; it is stripped so the debug line shows without it.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (owner)
            Record(owner, "-> ", line);
    };
}

// --- help, profiles, version file ---

void Help(TVarInfo& context, const std::string&, const std::string& arguments)
{
    // Only the first word counts. A topic containing a slash or backslash is refused, so the page
    // stays inside the program's Help folder. Example: "/? colours" opens Help/colours.htm under
    // the program path when that file exists.
    const std::string topic = TCommandArgs(arguments).Word(0);
    if (topic.empty())
        return;
    const std::string page = AppPath() + "Help/" + topic + ".htm";
    if (topic.find_first_of("/\\") != std::string::npos || !QFileInfo::exists(QString::fromStdString(page))) {
        Error(context.ServerWindow, "No help page for " + topic);
        return;
    }
    Platform().OpenDocument(page);
}

// /help lists the commands, /help WORD shows the word's entry of the command reference (the
// user guide's chapter), and /help -s [topic] asks the server for its own help.
void HelpCommand(const TInterpreter& interpreter, TVarInfo& context, const std::string& arguments)
{
    TServerForm* server = context.ServerWindow;
    // Output goes to the command's window, or to the server window when there is none.
    TNimbalForm* window = context.Window ? context.Window : server;
    auto show = [&](const std::string& text) { window->Output.AddBmp(12, ColourOf(clStatus), text); };
    TCommandArgs args(arguments);
    std::string word = args.Word(0);
    if (SameTextAscii(word, "-s")) {
        const std::string topic = args.Rest(1);
        // "-s" forwards the rest as a HELP line to the server and prints nothing locally.
        context.Connection->SendLine(topic.empty() ? "HELP" : "HELP " + topic, false);
        return;
    }
    if (word.empty()) {
        show("Commands (/help COMMAND tells more; other words go to the server, /help -s asks it for help):");
        std::vector<std::string> names = interpreter.Commands().Names();
        std::sort(names.begin(), names.end());
        std::string row;
        // Example: 25 names print as rows of 12, 12 and 1. The modulo flushes each full row, and
        // the last-index check flushes the remainder.
        for (size_t i = 0; i < names.size(); ++i) {
            row += (row.empty() ? "" : " ") + names[i];
            if ((i + 1) % 12 == 0 || i + 1 == names.size()) {
                show(row);
                row.clear();
            }
        }
        window->Output.AddFg(ColourOf(clOutputFg), "-");
        return;
    }
    // A leading '/' is dropped, but a lone "/" is looked up as it stands.
    if (word.size() > 1 && word.front() == '/')
        word.erase(0, 1);
    // The command reference is checked first. A registered command without an entry gets a short
    // line instead, and any other word is reported as not a command.
    if (const TCommandHelp* help = FindCommandHelp(word)) {
        show("\x02" + help->Syntax + "\x02");
        show(help->Text);
    } else if (interpreter.Commands().Find(UpperAscii(word))) {
        show("/" + LowerAscii(word) + ": no description in the command reference");
    } else {
        window->Output.AddBmp(13, ColourOf(clError),
                              "No help for " + word + ": it is not a command of " NIMBAL_PRODUCT
                              " (typed, it goes to the server; /help -s " + word + " asks the server)");
    }
}

void Login(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = context.ServerWindow;
    std::string file = TCommandArgs(arguments).Rest(0);
    // A bare file name is taken from the program folder. An empty name or a path that is not a
    // file falls back to the profile already configured, which is then set again.
    if (!file.empty() && file.find_first_of("/\\") == std::string::npos)
        file = AppPath() + file;
    if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile())
        file = ConfiguredProfile();
    SetConfiguredProfile(file);
    std::string error;
    // InitDataFolders runs after SetConfiguredProfile, with the profile just set; on failure its
    // message is shown and no status line is printed.
    if (!InitDataFolders(&error)) {
        Error(server, error);
        return;
    }
    Status(server, "Using the profile " + file);
}

void SaveVersionInfoCommand(TVarInfo& context, const std::string&, const std::string&)
{
    TServerForm* server = context.ServerWindow;
    const std::string folder = AppPath() + "web";
    // The web folder is created first, even when the version check below stops the command.
    QDir().mkpath(QString::fromStdString(folder));
    std::string error;
    if (ProgramVersion().Text() == "0.0.0.0") {
        Error(server, "Cannot extract version informations from \"" +
                          QCoreApplication::applicationFilePath().toStdString() + "\"");
        return;
    }
    if (!SaveVersionInfo(folder + "/versioninfo.txt", DownloadPageAddress(), "", NIMBAL_URL "/releases/latest", &error))
        Error(server, error);
}

// --- WHEREIS ---

void WhereIs(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = context.ServerWindow;
    TCommandArgs args(arguments);
    // "-F" as the first word prints only the first match.
    const bool firstOnly = SameTextAscii(args.Word(0), "-F");
    std::string text = firstOnly ? args.Rest(1) : args.Rest(0);
    if (text.empty())
        return;
    // Backslashes become slashes so that one rfind finds the last folder separator in either form.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string folder = AppPath();
    std::string pattern = text;
    const size_t slash = text.rfind('/');
    if (QFileInfo(QString::fromStdString(text)).isAbsolute() && slash != std::string::npos) {
        folder = text.substr(0, slash + 1);
        pattern = text.substr(slash + 1);
    }
    if (pattern.empty())
        return;
    // Closing the window or the program during the search ends it, and the command with it.
    const TServerForm::TWaitHold hold(server);
    QDirIterator it(QString::fromStdString(folder), {QString::fromStdString(pattern)},
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    int sinceBreath = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        Status(server, QDir::toNativeSeparators(path).toStdString());
        if (firstOnly)
            return;
        // Keeps the program responsive during a long search.
        if (++sinceBreath % 16 == 0)
            QCoreApplication::processEvents();
        // Throwing ECommandError ends the command at once when the server window or the program
        // closed during processEvents.
        if (hold.Closed() || QCoreApplication::closingDown())
            throw ECommandError{};
    }
}

} // namespace

// FIND [-c] [-w] [-r] [-n nick] text: the lines of the window's store that match, with their
// times, newest last, as the find bar finds them.
void Find(TVarInfo& context, const std::string&, const std::string& arguments)
{
    TServerForm* server = context.ServerWindow;
    TNimbalForm* window = context.Window ? context.Window : server;
    TFindQuery query;
    TCommandArgs args(arguments);
    size_t i = 0;
    // Options are read until the first word that is none of them. A "-n" with nothing after it is
    // not taken as an option and starts the text.
    for (;; ++i) {
        const std::string word = args.Word(i);
        if (SameTextAscii(word, "-c"))
            query.MatchCase = true;
        else if (SameTextAscii(word, "-w"))
            query.WholeWord = true;
        else if (SameTextAscii(word, "-r"))
            query.Regex = true;
        else if (SameTextAscii(word, "-n") && !args.Word(i + 1).empty())
            query.Nick = args.Word(++i);
        else
            break;
    }
    query.Text = args.Rest(i);
    if (query.Text.empty() && query.Nick.empty()) {
        Error(server, "FIND: what to find is missing (/find [-c] [-w] [-r] [-n nick] text)");
        return;
    }
    TTextScroller& output = window->Output;
    std::string error;
    // A negative count means the query failed, and error then holds the reason.
    const int hits = output.Find(query, &error);
    if (hits < 0) {
        Error(server, "FIND: " + error);
        return;
    }
    // One printed line per matching stored line; a huge result shows its newest lines.
    constexpr size_t MaxShown = 200;
    std::vector<uint32_t> lines;
    // Consecutive hits on the same stored line collapse into one entry, so a line matching twice
    // prints once.
    for (const TFindHit& hit : output.FindHits())
        if (lines.empty() || lines.back() != hit.LineSeq)
            lines.push_back(hit.LineSeq);
    const std::string what = query.Text.empty() ? "lines of " + query.Nick : "\"" + query.Text + "\"";
    std::vector<std::string> shown;
    // With 250 matching lines, k starts at 50, which keeps the newest 200.
    for (size_t k = lines.size() > MaxShown ? lines.size() - MaxShown : 0; k < lines.size(); ++k) {
        // The stored lines are read before EndFind is called.
        const TRawLine* line = output.StoredBySeq(lines[k]);
        const QString when = QDateTime::fromMSecsSinceEpoch(line->Stamp()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        shown.push_back("[" + when.toStdString() + "] " + std::string(line->Text()));
    }
    output.EndFind();
    // The summary and the found lines go to the command's window, while the errors above go to the
    // server window.
    window->Output.AddBmp(12, ColourOf(clStatus),
                          Format("Find %s: %d match(es) in %d line(s)", what, hits, int(lines.size())) +
                              (lines.size() > MaxShown ? Format(", the newest %d shown", int(MaxShown)) : std::string()));
    for (const std::string& text : shown)
        window->Output.AddFg(ColourOf(clStatus), text);
}

void RegisterWindowCommands(TInterpreter& interpreter, TServerForm* server)
{
    (void)server;
    // HELP is registered apart from the table because it needs the interpreter to list the
    // commands. The lambda keeps a reference, so the interpreter must outlive this registration.
    interpreter.RegisterCommand("HELP", [&interpreter](TVarInfo& context, const std::string&, const std::string& arguments) {
        HelpCommand(interpreter, context, arguments);
    });
    // The other handlers need no extra state and are registered by name.
    const std::pair<const char*, TCommandHandler> commands[] = {
        {"?", Help},
        {"CHANMODE", ChanMode},
        {"DEBUG", Debug},
        {"DETACH", Detach},
        {"FIND", Find},
        {"LOGIN", Login},
        {"MAX", Max},
        {"MIN", Min},
        {"SAVEVERSIONINFO", SaveVersionInfoCommand},
        {"SETUP", Setup},
        {"WHEREIS", WhereIs},
    };
    for (const auto& [name, handler] : commands)
        interpreter.RegisterCommand(name, handler);
}
