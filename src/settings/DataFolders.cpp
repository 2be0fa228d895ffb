/*
 * Works out where the program keeps its files and holds those paths in one process-wide TFolders
 * record reached through Folders(). AppPath resolves the program folder lazily, and the main INI,
 * the configured profile and the default data folders are all built on it, so SetAppPath clears
 * the four data folders along with it. InitDataFolders runs at start-up: it creates the program
 * folder, copies shipped files out of the compiled-in resources, then reads each data folder from
 * the profile and falls back to a default when the configured one is unusable. StoreDataFolders
 * writes the four folders back through IniCommit.
 */
#include "settings/DataFolders.h"

#include "settings/Ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// The shipped files are compiled into the core library; a static library must register them.
static void InitDefaultResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits at file
    // scope.
    Q_INIT_RESOURCE(defaults);
}

namespace {

// An empty path field means not set yet; each getter then falls back to a folder under AppPath.
struct TFolders
{
    std::string AppPath;
    bool AppPathFixed = false;
    std::string Log, Sound, Get, Send;
    // An empty function, or a hook answering nullopt, makes ActiveProfile use the configured
    // profile.
    std::function<std::optional<std::string>()> ProfileHook;
};

TFolders& Folders()
{
    // A function-local static is built on first use, so it does not depend on the order in which
    // other files' statics are initialised.
    static TFolders f;
    return f;
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s);
}

bool FolderExists(const std::string& path)
{
    // An empty path counts as missing, so callers that fall back on a missing folder also fall
    // back on an unset one.
    return !path.empty() && QFileInfo(Q(path)).isDir();
}

bool HasSeparator(const std::string& path)
{
    // Either separator counts, so a profile name written with backslashes is taken as a path and
    // is not put inside the program folder.
    return path.find('/') != std::string::npos || path.find('\\') != std::string::npos;
}

void InstallFiles(const std::string& app, std::initializer_list<const char*> names)
{
    InitDefaultResources();
    for (const char* name : names) {
        QString target = Q(app) + QString::fromLatin1(name);
        // An existing file is never overwritten, so the user's edits survive every start; only
        // missing files are copied.
        if (QFileInfo::exists(target))
            continue;
        QFile source(QStringLiteral(":/defaults/") + QString::fromLatin1(name));
        // A resource that cannot be opened, or a target that cannot be created, is skipped without
        // any report.
        if (source.open(QIODevice::ReadOnly)) {
            QFile out(target);
            if (out.open(QIODevice::WriteOnly))
                out.write(source.readAll());
        }
    }
}

// Files the program ships and puts into the program folder whenever they are missing.
void InstallDefaultFiles(const std::string& app)
{
    // Called on every InitDataFolders, unlike the starter files, so these two files come back
    // whenever they are deleted.
    InstallFiles(app, {"Servers.ini", "nimbal.fmt"});
}

} // namespace

void InstallStarterFiles(const std::string& app)
{
    InstallFiles(app, {"Aliases.naf", "channel.pop", "message.pop", "nicklist.pop", "server.pop"});
}

std::string WithTrailingSeparator(std::string path)
{
    // For example "logs" becomes "logs/", "C:\Logs\" stays as it is, and an empty text becomes
    // "/".
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path;
}

std::string ResolveAppPath(const std::string& home, const std::string& envHome, const std::string& exeFolder,
                           const std::string& configFolder)
{
    auto absolute = [](const std::string& p) {
        // absolutePath resolves a relative folder against the current working folder; "data" run
        // from /home/u gives "/home/u/data/".
        return WithTrailingSeparator(QDir(Q(p)).absolutePath().toStdString());
    };
    if (!home.empty())
        return absolute(home);
    if (!envHome.empty())
        return absolute(envHome);
    // The executable's folder wins only when the main INI is a regular file there; a folder of
    // that name does not count.
    if (!exeFolder.empty() && QFileInfo(QDir(Q(exeFolder)).filePath(QStringLiteral("nimbal.ini"))).isFile())
        return absolute(exeFolder);
    // This last fallback is neither made absolute nor checked: "/home/u/.config" gives
    // "/home/u/.config/" followed by the fixed subfolder.
    return WithTrailingSeparator(configFolder) + "nimbal/";
}

std::string AppPath()
{
    TFolders& f = Folders();
    // Resolved once and then cached; an emptied cache resolves again, which is how SetAppPath("")
    // returns to the rule.
    if (f.AppPath.empty()) {
        // Without a QCoreApplication the executable's folder is unknown, so the portable case
        // cannot apply.
        std::string exe = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : "";
        std::string config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        if (config.empty())
            config = QDir::homePath().toStdString() + "/.config";
        // The explicit folder is passed empty here, because a fixed folder arrives through
        // SetAppPath, which fills the cache directly.
        f.AppPath = ResolveAppPath({}, qEnvironmentVariable("NIMBAL_HOME").toStdString(), exe, config);
    }
    return f.AppPath;
}

void SetAppPath(const std::string& folder)
{
    TFolders& f = Folders();
    // The data folders are cleared because they may point into the old program folder; until
    // InitDataFolders reads them again they default under the new one.
    f.AppPath = folder.empty() ? std::string() : ResolveAppPath(folder, {}, {}, {});
    f.Log.clear();
    f.Sound.clear();
    f.Get.clear();
    f.Send.clear();
}

std::string MainIni()
{
    return AppPath() + "nimbal.ini";
}

std::string ConfiguredProfile()
{
    std::string p = IniCached(MainIni())->ReadString("Main", "Profile", AppPath() + "default.npf");
    // A key that is present but empty also names default.npf.
    if (p.empty())
        p = "default.npf";
    // "work.npf" becomes AppPath() + "work.npf"; "/tmp/x.npf" and "sub/x.npf" are kept as written.
    if (!HasSeparator(p))
        p = AppPath() + p;
    return p;
}

bool IsProfilePath(const std::string& file)
{
    const std::string lower = LowerAscii(file);
    // The suffix test ignores case, so "A.NPF" counts. The equality test is exact and reads the
    // main INI on every call.
    return (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".npf") == 0) || file == ConfiguredProfile();
}

bool ParsesAsProfile(const TIniFile& file)
{
    static const char* const sections[] = {
        "Main",   "Layout", "Logs",      "Media",    "DCC",        "Output",     "Misc",    "Perform",
        "Highlight", "Notify", "Ignore", "Flood",    "Hyperlinks", "FServ",      "Events",  "Aliases",
        "Popups", "Colors", "Fonts",     "CTCP",     "Ident",      "Socks",      "AutoExec", "PreConnect",
        "Disconnect", "Favorites", "OpsPanel", "Filters", "MPlayer"};
    // Text with a NUL byte, or with stray text before its first section, is refused before any
    // section is looked at.
    if (file.Foreign())
        return false;
    const std::vector<std::string> present = file.ReadSections();
    // A file with no sections at all (missing or empty) counts as a profile, so that a first write
    // can create it.
    if (present.empty())
        return true;
    for (const std::string& name : present)
        for (const char* known : sections)
            if (SameTextAscii(name, known))
                return true;
    return false;
}

void SetConfiguredProfile(const std::string& profile)
{
    IniWrite(MainIni(), "Main", "Profile", profile);
}

std::string ActiveProfile()
{
    // The hook is asked on every call, and its answer wins even when that file does not exist.
    if (Folders().ProfileHook)
        if (std::optional<std::string> p = Folders().ProfileHook())
            return *p;
    return ConfiguredProfile();
}

void SetActiveProfileHook(std::function<std::optional<std::string>()> hook)
{
    Folders().ProfileHook = std::move(hook);
}

std::string LogPath()
{
    // A configured folder is used as it is once set; before InitDataFolders, or after SetAppPath,
    // the default under AppPath is used.
    return WithTrailingSeparator(Folders().Log.empty() ? AppPath() + "Logs/" : Folders().Log);
}
std::string SoundPath()
{
    return WithTrailingSeparator(Folders().Sound.empty() ? AppPath() + "Sounds/" : Folders().Sound);
}
std::string GetPath()
{
    return WithTrailingSeparator(Folders().Get.empty() ? AppPath() + "Downloads/" : Folders().Get);
}
bool SameFolder(const std::string& a, const std::string& b)
{
    auto canonical = [](const std::string& path) {
        // canonicalFilePath follows links but is empty for a path that does not exist; cleanPath
        // then still drops trailing separators, so "a/b/" matches "a/b".
        const QString c = QFileInfo(Q(path)).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(Q(path)) : c;
    };
    return canonical(a) == canonical(b);
}

std::string SendPath()
{
    return WithTrailingSeparator(Folders().Send.empty() ? AppPath() + "Uploads/" : Folders().Send);
}
void SetLogPath(const std::string& folder)
{
    // The setters change memory only; the folders reach the profile through StoreDataFolders.
    Folders().Log = WithTrailingSeparator(folder);
}
void SetSoundPath(const std::string& folder)
{
    Folders().Sound = WithTrailingSeparator(folder);
}
void SetGetPath(const std::string& folder)
{
    Folders().Get = WithTrailingSeparator(folder);
}
void SetSendPath(const std::string& folder)
{
    Folders().Send = WithTrailingSeparator(folder);
}

std::string DocumentsFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || !QFileInfo(docs).isDir())
        return {};
    return WithTrailingSeparator(docs.toStdString());
}

bool InitDataFolders(std::string* error)
{
    TFolders& f = Folders();
    const std::string app = AppPath();
    // mkpath also creates missing parents and succeeds when the folder already exists; this is the
    // only failure InitDataFolders reports.
    if (!QDir().mkpath(Q(app))) {
        if (error)
            *error = app + " cannot be created!";
        return false;
    }
    InstallDefaultFiles(app);

    std::string profile = ConfiguredProfile();
    // A configured profile that is not a file yet falls back to default.npf for reading.
    if (!QFileInfo(Q(profile)).isFile())
        profile = app + "default.npf";
    // A new program folder starts with menus and short commands; an existing one keeps what
    // its user made of them (an emptied popup file stays empty).
    if (!QFileInfo(Q(profile)).isFile() && !QFileInfo::exists(Q(MainIni())))
        InstallStarterFiles(app);
    // A missing profile reads as empty, so every folder below takes its default.
    auto ini = IniCached(profile);

    f.Log = WithTrailingSeparator(ini->ReadString("Logs", "LogPath", app + "Logs/"));
    // A missing log folder is created here; when that fails the default is used instead.
    if (!FolderExists(f.Log) && !QDir().mkdir(Q(f.Log)))
        f.Log = app + "Logs/"; // an unusable configured folder falls back to the default

    f.Sound = WithTrailingSeparator(ini->ReadString("Media", "SoundPath", app + "Sounds/"));
    // Unlike the log folder, a missing configured sound folder is not created: the default
    // replaces it at once.
    if (!FolderExists(f.Sound))
        f.Sound = app + "Sounds/";

    const std::string docs = DocumentsFolder();
    f.Get = WithTrailingSeparator(ini->ReadString("DCC", "Folder", app + "Downloads/"));
    if (!FolderExists(f.Get))
        f.Get = docs.empty() ? app + "Downloads/" : docs;

    // The upload folder is what the file server shares by default: never the program folder
    // with its profiles (an earlier default stored it in every profile).
    const std::string uploads = app + "Uploads/";
    f.Send = WithTrailingSeparator(ini->ReadString("DCC", "Upload", uploads));
    // SameFolder also matches spellings that differ by a trailing separator or by a link.
    if (SameFolder(f.Send, app))
        f.Send = uploads;
    // The uploads default is kept even when it is missing, so the loop below creates it; any other
    // missing folder moves to the documents folder.
    if (!FolderExists(f.Send) && f.Send != uploads)
        f.Send = docs.empty() ? uploads : docs;

    for (const std::string* folder : {&f.Log, &f.Sound, &f.Get, &f.Send})
        if (!FolderExists(*folder))
            QDir().mkdir(Q(*folder));
    QDir().mkdir(Q(app + "Plugins/"));
    return true;
}

void StoreDataFolders()
{
    // Writes to the configured profile, not to ActiveProfile; IniOpen reads the current contents,
    // so every other key is kept.
    TIniFile ini = IniOpen(ConfiguredProfile());
    ini.WriteString("Logs", "LogPath", LogPath());
    ini.WriteString("Media", "SoundPath", SoundPath());
    ini.WriteString("DCC", "Folder", GetPath());
    ini.WriteString("DCC", "Upload", SendPath());
    // IniCommit refuses a file that does not parse as a profile and reports it itself; the result
    // is not used here.
    IniCommit(ini);
}

void CreateDefaultFolders()
{
    // mkpath creates the program folder too when it is missing.
    QDir().mkpath(Q(AppPath() + "Logs/"));
    QDir().mkpath(Q(AppPath() + "Downloads/"));
    QDir().mkpath(Q(AppPath() + "Uploads/"));
    // Where /runscript and the script editor look first: there from the start.
    QDir().mkpath(Q(AppPath() + "Scripts/"));
}
