/*
 * Finds, prepares, compiles and runs the scripts of one server window, keeps named scripts in a
 * cache, and answers the names a script does not declare. RunScriptFile, RunText, RunNamedScript
 * and ServeCallbacks each make or reuse a TScriptModule and pass it to CompileAndRun, or to
 * CallFunction when a cached program has a ScriptEvent routine. CompileAndRun turns $n and *n into
 * parameter names, compiles with the host's and the form library, and runs with the callbacks from
 * Callbacks. Those callbacks find units beside the script, send unknown names to Resolve, and now
 * and then call Breathe so the program keeps working. Each run is listed process-wide while it
 * lasts, so StopAll reaches every window's scripts; the memory limit is set before every run.
 */
#include "scripting/ScriptHost.h"

#include "commands/Interpreter.h"
#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Plugins.h"
#include "scripting/ScriptCommands.h"
#include "scripting/ScriptForms.h"
#include "scripting/ScriptObjects.h"
#include "scripting/ScriptPaths.h"
#include "session/ServerForm.h"
#include "session/SessionHooks.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "text/DelphiFormat.h"
#include "text/Masks.h"
#include "text/ScriptOperand.h"
#include "text/TextUtils.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"
#include "windows/WindowHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// Every run in progress, of every window: what "stop scripts" stops.
std::vector<TScriptRun*>& Runs()
{
    // One list for the whole process, shared by every host, so StopAll and RunningCount see the
    // runs of all windows.
    static std::vector<TScriptRun*> runs;
    return runs;
}

// Ties a run's place in Runs() to its scope: the destructor removes it even when the run ends by
// an exception, so the list only holds runs still on the stack.
struct TRunGuard
{
    TScriptRun& Run;
    explicit TRunGuard(TScriptRun& run) : Run(run) { Runs().push_back(&run); }
    ~TRunGuard() { Runs().erase(std::remove(Runs().begin(), Runs().end(), &Run), Runs().end()); }
};

// How often a running script lets the program work: often enough that windows repaint and
// lines arrive, seldom enough that a loop is not slowed down by it.
constexpr int kBreatheMs = 25;

// How much the data of the scripts may hold, in MB, unless the profile's [Scripts]
// MemoryLimit says otherwise: a script that grows a list without end is stopped long before
// the machine runs short.
constexpr int kDefaultMemoryLimitMb = 256;

// Takes the limit in MB from the profile, or the default without a server; values below 1 fall
// back to the default. For example, 256 becomes 256 << 20 = 268435456 bytes.
void ApplyMemoryLimit(const TServerForm* server)
{
    int mb = server ? IniCached(server->Profile)->ReadInteger("Scripts", "MemoryLimit", kDefaultMemoryLimitMb)
                    : kDefaultMemoryLimitMb;
    if (mb < 1)
        mb = kDefaultMemoryLimitMb;
    // The MB value is capped at 1 << 20 before the shift, so the byte count never goes past 2^40.
    SetScriptMemoryLimit(size_t(std::min(mb, 1 << 20)) << 20);
}

// A script stopped at the memory bound may still hold its data in its globals: the module
// lets its compiled program (and with it that data) go; it is compiled again when next run.
void ForgetDataPastTheBound(TScriptModule& module)
{
    // The program is dropped only when usage is still above the limit after the run has ended; a
    // run that failed for another reason keeps its compiled program.
    if (ScriptMemoryInUse() > ScriptMemoryLimit())
        module.Program.reset();
}

std::string Upper(std::string_view text)
{
    return UpperAscii(text);
}

std::string ReadWholeFile(const std::string& path, bool& ok)
{
    // Reads the bytes as they are, with no text decoding; ok tells the caller whether the file
    // could be opened, since an empty result is also a valid empty file.
    QFile file(QString::fromStdString(path));
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A file of the folder whose name equals name without regard to case (script folders are
// often copied from systems where case does not matter).
std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    // The exact name is tried first, which costs no folder listing.
    const QString exact = QString::fromStdString(WithTrailingSeparator(folder) + name);
    if (QFileInfo(exact).isFile())
        return exact.toStdString();
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists())
        return {};
    const QString wanted = QString::fromStdString(name);
    // The first entry of the listing that matches without regard to case wins.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry).toStdString();
    return {};
}

// A file of a script's units: the script's folder, the program folder, its scripts folder.
std::optional<std::string> FindBesideScript(const std::string& folder, const std::string& name)
{
    // Folders are searched in this order, the script's own first; a file that is found but cannot
    // be read lets the search go on to the next folder.
    for (const std::string& dir : {folder, AppPath(), AppPath() + "Scripts/", AppPath() + "scripts/"}) {
        const std::string path = FindFileNoCase(dir, name);
        if (path.empty())
            continue;
        bool ok = false;
        std::string text = ReadWholeFile(path, ok);
        if (ok)
            return text;
    }
    return std::nullopt;
}

TScriptModule* ModuleOf(TScriptRun& run)
{
    // Every run this file makes is built with its module as host, which is what makes this cast
    // hold.
    return static_cast<TScriptModule*>(run.Host);
}

} // namespace

// --- modules ---

const TScriptClass* TScriptModule::Class() const
{
    return TScriptHost::Library().FindClass("TSCRIPTMODULE");
}

void TScriptModule::SetParameters(const std::string& text)
{
    // Both arrays are cleared first, so words from an earlier call do not linger in the slots.
    Params = {};
    ParamTails = {};
    const std::vector<std::string> words = SplitWords(text);
    // Tails join the words with single spaces.
    for (size_t n = 0; n < 9; ++n) {
        // For "a b c": Params becomes a, b, c and then empty slots; ParamTails[0] is "a b c", [1]
        // is "b c", [2] is "c", the rest empty. Words after the ninth show only in the tails.
        if (n < words.size())
            Params[n] = words[n];
        std::string tail;
        for (size_t k = n; k < words.size(); ++k) {
            if (!tail.empty())
                tail += ' ';
            tail += words[k];
        }
        ParamTails[n] = tail;
    }
}

// --- the host ---

TScriptHost::TScriptHost(TServerForm* server) : QObject(server), FServer(server)
{
    // This name is what Of() searches for among the server window's children.
    setObjectName(QStringLiteral("ScriptHost"));
}

TScriptHost::~TScriptHost() = default;

TScriptHost* TScriptHost::Of(TServerForm* server)
{
    // Only direct children are searched. The first call makes a host parented to the server
    // window, so it is freed with that window.
    if (auto* host = server->findChild<TScriptHost*>(QStringLiteral("ScriptHost"), Qt::FindDirectChildrenOnly))
        return host;
    return new TScriptHost(server);
}

std::string TScriptHost::ScriptFolder()
{
    return ScriptFolderPath();
}

std::string TScriptHost::PrepareSource(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // For example, "$3" becomes "zzzParam3" and "*2" becomes "zzzAllParam2", while "x *2"
        // stays as written. "$0" is left unchanged, since only digits 1 to 9 count.
        if ((c == '$' || c == '*') && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // "*1" after an operand is a multiplication, not the parameter tail.
            if (c == '*' && EndsInOperand(out)) {
                out += c;
                continue;
            }
            // These generated names are the ones Resolve answers from the module's Params and
            // ParamTails.
            out += c == '$' ? "zzzParam" : "zzzAllParam";
            out += text[i + 1];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

TTextScroller* TScriptHost::ScriptWindowOutput() const
{
    if (!FServer)
        return nullptr;
    // Only top-level script windows of this server are looked at. Windows that are closing are
    // skipped, and from the last in the list the first live control with a text output is taken,
    // at any depth.
    const QList<TScriptControl*> windows = FServer->findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->Kind != TScriptControl::gkWindow || (*it)->Closing())
            continue;
        for (TScriptControl* c : (*it)->findChildren<TScriptControl*>())
            if (c->Output() && !c->Closing())
                return c->Output();
    }
    return nullptr;
}

void TScriptHost::Print(const std::string& text)
{
    if (!FServer)
        return;
    // "a:" lines have a place of their own.
    if (TTextScroller* output = text.rfind("a:", 0) == 0 ? nullptr : ScriptWindowOutput())
        output->AddFg(ColourOf(clOutputFg), text);
    else
        FServer->ScriptOutputLine(text);
}

void TScriptHost::Error(const std::string& text)
{
    if (FServer)
        FServer->ScriptErrorLine(text);
}

void TScriptHost::PrintError(const std::string& text)
{
    if (!FServer)
        return;
    // Errors go first to a script window's output. Otherwise they go to the active window when it
    // belongs to this server, and failing that to the server window itself.
    if (TTextScroller* output = ScriptWindowOutput()) {
        output->AddBmp(13, ColourOf(clError), text);
        return;
    }
    TWindowHost* main = FServer->MainForm();
    TNimbalForm* active = main ? main->ActiveWindow() : nullptr;
    TNimbalForm* window = active && active->ServerWindow() == FServer ? active : FServer.data();
    window->Output.AddBmp(13, ColourOf(clError), text);
}

bool TScriptHost::RunCommand(const std::string& target, const std::string& line, bool evaluate)
{
    if (!FServer)
        return false;
    // The error callback may fire after the command has closed this host's window, so it checks
    // the guarded pointer first.
    QPointer<TScriptHost> self(this);
    return FServer->Interpreter->ExecuteReporting(target, line, evaluate, [self](const std::string& message) {
        if (self)
            self->PrintError(message);
    });
}

TValue TScriptHost::NewModule(const std::string& name)
{
    // The folder defaults to the script folder; CompileAndRun replaces the name and folder when it
    // runs a file.
    auto* module = new TScriptModule;
    module->Server = FServer;
    module->Name = name;
    module->Folder = ScriptFolder();
    return TValue::Object(module);
}

bool TScriptHost::IsCached(const std::string& name) const
{
    // Cache names are stored upper case, so lookups ignore case.
    const std::string upper = Upper(name);
    return std::any_of(FCache.begin(), FCache.end(), [&](const TEntry& e) { return e.Name == upper; });
}

std::vector<std::string> TScriptHost::CachedNames() const
{
    std::vector<std::string> names;
    for (const TEntry& e : FCache)
        names.push_back(e.Name);
    return names;
}

bool TScriptHost::RunScriptFile(const std::string& name, const std::string& parameters, std::string* lookedFor)
{
    if (name.empty())
        return false;
    // ".ops" is added only when the name has no dot at all, so "x.pas" is kept as it is.
    std::string file = name;
    if (file.find('.') == std::string::npos)
        file += ".ops";
    // lookedFor is filled before the checks, so a caller can say what was looked for even when the
    // name is rejected.
    if (lookedFor)
        *lookedFor = ScriptFolder() + file;
    // Only files inside the script folder: a name with ".." or a folder of its own is not one.
    if (file.find("..") != std::string::npos || file.find('/') != std::string::npos ||
        file.find('\\') != std::string::npos)
        return false;
    const std::string path = FindFileNoCase(ScriptFolder(), file);
    if (path.empty())
        return false;
    // A fresh module each time, never put in FCache, so a file run does not keep its program.
    TValue module = NewModule(file);
    CompileAndRun(module, nullptr, path, parameters);
    return true;
}

bool TScriptHost::RunText(const std::string& name, const std::string& source)
{
    // Failure is seen through ScriptFailed, which ReportError emits during the run. The lambda
    // holds a reference to this local, so it is disconnected before returning; if the host was
    // destroyed, its connections went with it.
    bool failed = false;
    const QMetaObject::Connection watch =
        connect(this, &TScriptHost::ScriptFailed, this, [&failed](const QString&, const QString&, int, int) { failed = true; });
    QPointer<TScriptHost> self(this);
    TValue module = NewModule(name);
    // The text is prepared here because CompileAndRun uses a module's stored Source as it is when
    // it gets no lines and no file.
    static_cast<TScriptModule*>(module.Obj())->Source = PrepareSource(source);
    CompileAndRun(module, nullptr, "", "");
    if (self)
        disconnect(watch);
    return !failed;
}

void TScriptHost::RunNamedScript(const std::vector<std::string>* lines, const std::string& name,
                                 const std::string& parameters)
{
    // There are four cases. With no lines and no cache entry, nothing happens. With no cache
    // entry, the lines are compiled under a new entry. A cached script with ScriptEvent gets that
    // routine called and any lines are ignored. Otherwise the script is compiled again from the
    // lines, or rerun from its stored source.
    const std::string upper = Upper(name);
    auto it = std::find_if(FCache.begin(), FCache.end(), [&](const TEntry& e) { return e.Name == upper; });
    if (!lines && it == FCache.end())
        return;
    std::vector<std::string> substituted;
    if (lines) {
        substituted.reserve(lines->size());
        for (const std::string& line : *lines)
            substituted.push_back(SubstituteScriptParams(line, parameters));
    }
    if (it == FCache.end()) {
        TValue module = NewModule(name);
        // The entry is added before the run, so a nested call under the same name finds it cached.
        FCache.push_back({upper, module});
        CompileAndRun(module, &substituted, "", parameters);
        return;
    }
    TValue module = it->Module; // kept while it runs, even if the cache is cleared meanwhile
    auto* m = static_cast<TScriptModule*>(module.Obj());
    if (m->Program && m->Program->HasFunction("ScriptEvent")) {
        CallFunction(module, "ScriptEvent", {TValue(parameters)});
        return;
    }
    // Without lines the stored Source is used again, and CompileAndRun keeps the program when it
    // is not running.
    CompileAndRun(module, lines ? &substituted : nullptr, "", parameters);
}

void TScriptHost::ClearScriptCache(const std::string& name)
{
    auto report = [this](const std::string& n) {
        if (!FServer)
            return;
        FServer->Output.AddBmp(12, ColourOf(clStatus), "Script " + n + " cleared from cache");
        FServer->Output.AddFg(ColourOf(clOutputFg), "-");
    };
    const std::string upper = Upper(name);
    auto it = std::find_if(FCache.begin(), FCache.end(), [&](const TEntry& e) { return e.Name == upper; });
    // A name that is in the cache drops only that entry; any other name, the empty one included,
    // clears them all.
    if (it != FCache.end()) {
        FCache.erase(it);
        report(upper);
        return;
    }
    std::vector<TEntry> all;
    // The cache is emptied before the reports, so the loop works on a list nothing else changes.
    all.swap(FCache);
    for (const TEntry& e : all)
        report(e.Name);
}

void TScriptHost::ServeCallbacks(const std::vector<std::string>& names, const std::string& line)
{
    QPointer<TScriptHost> self(this);
    for (const std::string& name : names) {
        // A served script may close the server window, so the host is checked again before each
        // name.
        if (!self)
            return;
        auto it = std::find_if(FCache.begin(), FCache.end(), [&](const TEntry& e) { return e.Name == Upper(name); });
        if (it == FCache.end())
            continue; // registered, but not loaded in this window
        TValue module = it->Module;
        auto* m = static_cast<TScriptModule*>(module.Obj());
        if (m->Program && m->Program->HasFunction("ScriptEvent"))
            CallFunction(module, "ScriptEvent", {TValue(line)});
        else
            CompileAndRun(module, nullptr, "", line);
    }
}

TScriptHostCallbacks TScriptHost::Callbacks(TScriptModule& module)
{
    TScriptHostCallbacks callbacks;
    QPointer<TScriptHost> self(this);
    // The folder is copied into the lambdas, so they do not depend on the module's lifetime.
    const std::string folder = module.Folder;
    // ".ops" is tried before ".pas" in each folder; a unit's text goes through PrepareSource like
    // a script's.
    callbacks.FindUnit = [folder](const std::string& unit) -> std::optional<std::string> {
        // Units of form programs are ".pas" files.
        for (const char* extension : {".ops", ".pas"})
            if (std::optional<std::string> text = FindBesideScript(folder, unit + extension))
                return PrepareSource(*text);
        return std::nullopt;
    };
    callbacks.FindForm = [folder](const std::string& unit) { return FindBesideScript(folder, unit + ".dfm"); };
    // A host that is gone is reported as a script error instead of being used.
    callbacks.Unknown = [self](TScriptRun& run, const std::string& name, TArgs args, bool& handled) -> TValue {
        if (!self)
            ScriptError("The server window of this script is gone");
        return self->Resolve(*ModuleOf(run), name, args, handled);
    };
    // Shared pointers let every copy of these callbacks share one clock and one count for the run.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto counter = std::make_shared<unsigned>(0);
    callbacks.AfterStatement = [self, timer, counter](TScriptRun&) {
        // Checking the clock costs more than a statement: look every 256 statements.
        if ((++*counter & 0xFF) != 0 || timer->elapsed() < kBreatheMs)
            return;
        timer->restart();
        if (!self) {
            // Marked Fatal, as in Breathe.
            EScriptError e{"The server window of this script is gone", 0, 0, {}};
            e.Fatal = true;
            throw e;
        }
        self->Breathe();
    };
    return callbacks;
}

void TScriptHost::Breathe()
{
    QPointer<TScriptHost> self(this);
    // Closing the server window meanwhile ends the script; the window (and this host in it)
    // stays in memory until the script has unwound.
    const TServerForm::TWaitHold hold(FServer);
    if (!hold.Closed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Ends the script when events destroyed the host or closed its window, so the run never
    // carries on against a window that is gone.
    if (!self || hold.Closed()) {
        EScriptError e{"The server window of this script is gone", 0, 0, {}};
        e.Fatal = true;
        throw e;
    }
}

void TScriptHost::ReportError(const std::string& name, const EScriptError& e)
{
    std::string message = e.Message;
    // Line breaks in a message become spaces, so the error stays one line.
    std::replace(message.begin(), message.end(), '\r', ' ');
    std::replace(message.begin(), message.end(), '\n', ' ');
    if (e.Line > 0) {
        message += " (line " + std::to_string(e.Line) + ", position " + std::to_string(e.Position);
        if (!e.Unit.empty())
            message += ", unit " + e.Unit;
        message += ")";
    }
    Error(name + ": " + message);
    Q_EMIT ScriptFailed(QString::fromStdString(name), QString::fromStdString(e.Message), e.Line, e.Position);
}

void TScriptHost::CompileAndRun(TValue moduleValue, const std::vector<std::string>* lines, const std::string& fileName,
                                const std::string& parameters)
{
    auto* module = static_cast<TScriptModule*>(moduleValue.Obj());
    module->SetParameters(parameters);
    if (!fileName.empty()) {
        // The folder keeps a trailing "/", since units are looked for by joining it with a file
        // name.
        module->Name = QFileInfo(QString::fromStdString(fileName)).fileName().toStdString();
        module->Folder = QFileInfo(QString::fromStdString(fileName)).absolutePath().toStdString() + "/";
    }
    std::string source;
    // The source comes from the first available of three: the given lines, then the file, then the
    // stored Source.
    if (lines) {
        for (const std::string& line : *lines) {
            source += line;
            // Lines are joined with CRLF before parameter names are put in.
            source += "\r\n";
        }
        source = PrepareSource(source);
    } else if (!fileName.empty()) {
        bool ok = false;
        source = PrepareSource(ReadWholeFile(fileName, ok));
        // A file that cannot be read ends the call silently, before anything is compiled or shown.
        if (!ok)
            return;
    } else {
        source = module->Source;
    }
    // A cached script run again with the same source keeps its compiled program, unless that
    // program is running (a program holds its globals).
    std::shared_ptr<TScriptProgram> compiled;
    // While a program runs, the local copy at the run adds a reference, so use_count is above 1. A
    // nested run of the same module then compiles a fresh program instead of sharing globals.
    if (module->Program && module->Source == source && module->Program.use_count() == 1)
        compiled = module->Program;
    module->Source = source;
    const std::string name = module->Name;
    // "Compiling" is shown only when a compile is actually about to happen.
    if (FServer && !compiled)
        FServer->Output.AddBmp(12, ColourOf(clStatus), "Compiling script " + name);

    QPointer<TScriptHost> self(this);
    TScriptHostCallbacks callbacks = Callbacks(*module);
    ApplyMemoryLimit(FServer);
    try {
        if (!compiled) {
            // The old program is released before compiling, so its data is freed first; if the
            // compile throws, the module is left with no program.
            module->Program.reset();
            module->Program = TScriptProgram::Compile(source, {&Library(), &FormLibrary()}, callbacks);
        }
        // A ".pas" file counts as a form program; its forms are shown after the run.
        const bool isForm = QFileInfo(QString::fromStdString(fileName)).suffix().compare("pas", Qt::CaseInsensitive) == 0;
        TScriptRun run(callbacks, module);
        run.Print = [self](const std::string& text) {
            if (self)
                self->Print(text);
        };
        TRunGuard guard(run);
        // Keeps this program alive even if a nested run replaces module->Program while it runs.
        std::shared_ptr<TScriptProgram> program = module->Program;
        const TValue result = program->Run(run);
        if (isForm && self)
            ShowFormsOf(*this, moduleValue);
        // A result that is an object holding no pointer is reported as "Object: nil".
        if (self && result.IsObj() && !result.Obj())
            Error("Object: nil");
    } catch (const EScriptError& e) {
        // The data is dropped before reporting; the report is skipped when the host went away
        // during the run.
        ForgetDataPastTheBound(*module);
        if (self)
            ReportError(name, e);
    } catch (const std::bad_alloc&) {
        ForgetDataPastTheBound(*module);
        if (self)
            Error(name + ": Out of memory");
    }
}

// Nothing is compiled here. A module without a program fails with "the script did not compile",
// shown as "Call to function NAME::F failed: the script did not compile".
bool TScriptHost::CallFunction(TValue moduleValue, const std::string& function, std::vector<TValue> arguments)
{
    auto* module = static_cast<TScriptModule*>(moduleValue.Obj());
    QPointer<TScriptHost> self(this);
    TScriptHostCallbacks callbacks = Callbacks(*module);
    std::shared_ptr<TScriptProgram> program = module->Program;
    const std::string what = Upper(module->Name) + "::" + function;
    ApplyMemoryLimit(FServer);
    try {
        if (!program)
            ScriptError("the script did not compile");
        TScriptRun run(callbacks, module);
        run.Print = [self](const std::string& text) {
            if (self)
                self->Print(text);
        };
        TRunGuard guard(run);
        program->Call(run, function, std::move(arguments));
        return true;
    } catch (const EScriptError& e) {
        ForgetDataPastTheBound(*module);
        if (self) {
            std::string message = e.Message;
            if (e.Line > 0)
                message += " (line " + std::to_string(e.Line) + ", position " + std::to_string(e.Position) + ")";
            Error(Format("Call to function %s failed: %s", what, message));
        }
    } catch (const std::bad_alloc&) {
        ForgetDataPastTheBound(*module);
        if (self)
            Error(Format("Call to function %s failed: %s", what, "Out of memory"));
    }
    return false;
}

int TScriptHost::StopAll()
{
    // Only asks each run to stop. The count returned is of the runs listed at that moment, which
    // all go on until they see the request.
    for (TScriptRun* run : Runs())
        run->Stop();
    return int(Runs().size());
}

int TScriptHost::RunningCount()
{
    return int(Runs().size());
}

// Needs no host: units are looked for beside the script folder, and the compiled program is thrown
// away.
std::optional<EScriptError> TScriptHost::Check(const std::string& source)
{
    TScriptHostCallbacks callbacks;
    callbacks.FindUnit = [](const std::string& unit) -> std::optional<std::string> {
        for (const char* extension : {".ops", ".pas"})
            if (std::optional<std::string> text = FindBesideScript(ScriptFolder(), unit + extension))
                return PrepareSource(*text);
        return std::nullopt;
    };
    try {
        TScriptProgram::Compile(PrepareSource(source), {&Library(), &FormLibrary()}, callbacks);
    } catch (const EScriptError& e) {
        return e;
    }
    return std::nullopt;
}

// --- names the host answers ---

TValue TScriptHost::Resolve(TScriptModule& module, const std::string& name, TArgs args, bool& handled)
{
    // handled starts true; only HandlerTable can report a name as not handled.
    handled = true;
    // Parameters: zzzParam1 ... zzzParam9, zzzAllParam1 ... zzzAllParam9.
    if (strmatch("zzzparam?", LowerAscii(name)) || strmatch("zzzallparam?", LowerAscii(name))) {
        const bool all = LowerAscii(name).rfind("zzzallparam", 0) == 0;
        const char digit = name.back();
        const size_t n = digit >= '1' && digit <= '9' ? size_t(digit - '1') : 0;
        return TValue(all ? module.ParamTails[n] : module.Params[n]);
    }
    const std::string upper = Upper(name);
    if (upper == "DLL") {
        if (args.size() != 3)
            ScriptError("Dll needs a library, a procedure and a text");
        if (!FServer || !FServer->Settings.PluginEnable)
            return TValue(std::string());
        std::string text = args[2].AsString();
        std::string parameters;
        std::optional<int> called;
        try {
            // The text is passed to the plugin and returned after the call only when CallPlugin
            // gave a value; exceptions are shown in a dialog and give an empty text.
            called = CallPlugin(args[0].AsString(), args[1].AsString(), text, parameters, 0, 0);
        } catch (const std::exception& e) {
            Dialogs().ShowMessage(std::string("Exception error: ") + e.what());
        }
        // A library or procedure that cannot be found gives nothing.
        return TValue(called ? text : std::string());
    }
    if (upper == "SCRIPTER") {
        // The reference is counted before the module is handed out as an object.
        module.AddRef();
        return TValue::Object(&module);
    }
    if (upper == "MAINFORM")
        return MainFormObject();
    if (upper == "APPLICATION")
        return ApplicationObject();
    // Form members are looked up before CreateWindow, CreateGadget and PrintA, so a form or
    // control of that name hides those routines.
    if (TValue form = FormMember(module, upper); !form.IsEmpty())
        return form;
    if (upper == "CREATEWINDOW")
        return CreateScriptWindow(*this, args);
    if (upper == "CREATEGADGET")
        return CreateScriptGadget(*this, args);
    if (upper == "PRINTA") {
        if (args.size() < 1)
            ScriptError("PrintA needs a text");
        // PrintA writes to the active window of the main window, whatever server that window
        // belongs to.
        if (TWindowHost* main = TWindowHost::Instance())
            if (TNimbalForm* active = main->ActiveWindow())
                active->Output.AddBmp(12, ColourOf(clOutputFg), args[0].AsString());
        return TValue();
    }
    // All other names go to the server window's handler table, which decides whether they are
    // handled.
    return HandlerTable(*this, upper, args, handled);
}

// --- text files ---

void InstallScriptHost(TMainFormHooks hooks)
{
    MainFormHooks() = std::move(hooks);
    // The hooks are replaced on every call, but the static flag registers the script commands only
    // once.
    static bool commandsAdded = false;
    if (!commandsAdded) {
        AddCommandRegistrar(RegisterScriptCommands);
        commandsAdded = true;
    }
    // The hook makes the server window's host on first use, so lines can be served before any
    // script has run there.
    SessionHooks().ServeCallbacks = [](TServerForm& server, const std::vector<std::string>& names,
                                       const std::string& line) { TScriptHost::Of(&server)->ServeCallbacks(names, line); };
}
