/*
 * A settings dialog over one profile's ini file. Most pages come from a table of TField entries
 * (section, key, kind, label, default): BuildPages makes one editor widget per field, Load fills
 * the widgets from the profile, and Save writes them back. The Fonts, Colours, Folders and Message
 * formats pages keep their values in shared pointers captured by lambdas. They register FSavers,
 * which Save runs on the same ini before the commit, and FAfterSave hooks, which Apply runs after
 * a successful commit. The constructor first writes the server window's current settings to the
 * profile, and Apply then passes the profile's changes on to the running program.
 */
#include "ui/dialogs/SettingsDialog.h"

#include "app/MainForm.h"
#include "app/ProfileChanges.h"
#include "platform/Dialogs.h"
#include "platform/SpellChecker.h"
#include "services/IdentResponder.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Masks.h"
#include "text/MessageFormats.h"
#include "ui/frame/PanelSettings.h"
#include "ui/platform/Colours.h"
#include "ui/platform/OutputFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

// One profile value shown by one widget. Kind picks both the widget BuildPages makes and how Load
// and Save convert the value. TField objects are owned through FFields and deleted by the
// destructor; their widgets belong to the pages.
struct TSettingsDialog::TField
{
    // Bool checkbox, Int spin box, Text and Secret line edits (Secret hidden and stored through
    // StoredPassword), Choice combo, Colour swatch button, List multi-line box over a whole
    // section, File line edit with a browse button.
    enum TKind { Bool, Int, Text, Secret, Choice, Colour, List, File };
    std::string Section, Key;
    TKind Kind = Bool;
    QString Label;
    std::string Default; // as the profile would hold it
    // Only Int uses these, as the spin box range.
    int Min = 0, Max = INT_MAX;
    QStringList Choices;     // Choice: the texts; stored as the index unless Values are given
    std::vector<int> Values; // Choice: the stored value of each text
    std::vector<std::string> Words; // Choice: stored as these words instead of numbers
    // Set by BuildPages. For File it is the inner QLineEdit, not the row that holds it, so Load
    // and Save can cast it like a Text field.
    QWidget* Editor = nullptr;
    // The Colour kind's current value. The swatch button's lambda holds a reference to it, so a
    // TField must keep its address once the button exists; BuildPages allocates each one on the
    // heap for that reason.
    uint32_t ColourValue = 0;
};

namespace {

using TField = TSettingsDialog::TField;

// Base of every field builder; the default is kept as the text the profile would hold.
TField Make(const char* section, const char* key, TField::TKind kind, const char* label, std::string def)
{
    TField f;
    f.Section = section;
    f.Key = key;
    f.Kind = kind;
    f.Label = QString::fromUtf8(label);
    f.Default = std::move(def);
    return f;
}

// Booleans default to "1" or "0", and Load takes only "1" as true.
TField Flag(const char* section, const char* key, const char* label, bool def)
{
    return Make(section, key, TField::Bool, label, def ? "1" : "0");
}

// The default is kept as decimal text, which Load turns back into a number with std::stoi.
TField Number(const char* section, const char* key, const char* label, int def, int min, int max)
{
    TField f = Make(section, key, TField::Int, label, std::to_string(def));
    f.Min = min;
    f.Max = max;
    return f;
}

// A text field, empty by default unless given.
TField Line(const char* section, const char* key, const char* label, std::string def = {})
{
    return Make(section, key, TField::Text, label, std::move(def));
}

// Each mask type as /ban makes it of an example address, so the text cannot drift from it.
QStringList BanMaskChoices()
{
    // Types 0 to 7, each labelled with its number and the mask GetHostMask makes of the example
    // address; the combo index equals the type, so the index is stored.
    QStringList choices;
    for (int type = 0; type <= 7; ++type)
        choices << QString::fromStdString(std::to_string(type) + ": " + GetHostMask("nick!user@pc7.example.net", type));
    return choices;
}

// def is the stored value as text: an index, or one of values when values are given. Load reads
// the key with std::stoi(def) as its fallback.
TField Choose(const char* section, const char* key, const char* label, int def, QStringList choices,
              std::vector<int> values = {})
{
    TField f = Make(section, key, TField::Choice, label, std::to_string(def));
    f.Choices = std::move(choices);
    f.Values = std::move(values);
    return f;
}

// A choice stored as a word (the first word standing for the key's empty default).
TField ChooseWord(const char* section, const char* key, const char* label, QStringList choices,
                  std::vector<std::string> words)
{
    // The numeric default 0 is never used for word choices, because Load falls back to
    // Words.front().
    TField f = Choose(section, key, label, 0, std::move(choices));
    f.Words = std::move(words);
    return f;
}

// Changes only the kind: Kind(Number(..., 255, ...), Colour) keeps the default "255", which Load
// parses with std::stoul.
TField Kind(TField f, TField::TKind kind)
{
    f.Kind = kind;
    return f;
}

// One page of table fields; Name is both the tree text and the page's object name.
struct TPageLayout
{
    const char* Name;
    std::vector<TField> Fields;
};

// The dictionaries installed on this machine; without one the page says that spelling is off.
TField SpellingLanguage()
{
    // Both branches put one entry first with an empty word, so the words line up with the combo
    // texts index for index.
    QStringList texts;
    std::vector<std::string> words;
    const std::vector<std::string> languages = TSpellChecker::Instance().Languages();
    if (languages.empty()) {
        texts << QStringLiteral("No dictionary is installed: spell checking is off");
        words.emplace_back();
    } else {
        texts << QStringLiteral("The desktop's language");
        words.emplace_back();
        for (const std::string& tag : languages) {
            texts << QString::fromStdString(tag);
            words.push_back(tag);
        }
    }
    return ChooseWord("Spelling", "Language", "Dictionary:", texts, words);
}

// Every key of a profile that the dialog edits as a plain value, page by page.
std::vector<TPageLayout> PageLayouts()
{
    // Choice texts shared by several fields below; the stored value is the index into each list.
    const QStringList dccHandler = {QStringLiteral("Open DCC Manager"), QStringLiteral("Just download the file")};
    const QStringList bgModes = {QStringLiteral("Centred"), QStringLiteral("Tiled"), QStringLiteral("Stretched")};
    const QStringList winModes = {QStringLiteral("None"), QStringLiteral("Centred"), QStringLiteral("Tiled"),
                                  QStringLiteral("Stretched")};
    // What a profile without the keys runs with.
    const TSettings fresh;
    // The ident defaults come from a default TIdentSettings, so a profile without these keys shows
    // what the responder would use.
    const TIdentSettings ident;
    // The pages in tree order; BuildPages adds Fonts, Colours, Folders and Message formats after
    // them. Fields whose key is empty are List fields that take a whole section, one line per
    // entry.
    return {
        {"Connection",
         {Line("Main", "RealName", "Real name:", "Nimbal IRC"), Line("Main", "Email", "User name (ident):", DefaultUserName()),
          Line("Main", "Server", "Default server:", "localhost"), Line("Main", "Port", "Port:", "6667"),
          Line("Main", "Network", "Network:", "localhost"),
          Kind(Line("Main", "Pass", "Server password (bouncer: user/network:password):"), TField::Secret),
          Number("Main", "ConnectAttempts", "Maximum connect attempts", 3, 0, 1000),
          Flag("Main", "Reconnect", "Reconnect after a lost connection", true),
          Kind(Line("TLS", "ClientCert", "TLS client certificate (PEM):"), TField::File),
          Flag("TLS", "AcceptUntrusted", "Accept any TLS certificate without asking (unsafe)", false),
          ChooseWord("SASL", "Mechanism", "SASL login:",
                     {QStringLiteral("None"), QStringLiteral("PLAIN (account and password)"),
                      QStringLiteral("EXTERNAL (client certificate)")},
                     {"", "PLAIN", "EXTERNAL"}),
          Line("SASL", "Account", "SASL account:"), Kind(Line("SASL", "Password", "SASL password:"), TField::Secret),
          Flag("SASL", "Required", "Disconnect when the SASL login fails", false),
          Flag("Main", "DefLastServer", "Set last server as default", false),
          Flag("Main", "AutoConnect", "Connect immediately", false),
          Flag("Main", "ShowDialog", "Show the connection dialog at start", true),
          Flag("Misc", "SaveLastNick", "Set last used nickname as default", false),
          Line("Main", "QuitMsg", "Quit message:", DefaultQuitMessage()),
          Flag("Main", "mi", "Invisible (+i)", false), Flag("Main", "ms", "Receive server notices (+s)", false),
          Flag("Main", "mw", "Receive wallops (+w)", false), Flag("UMode", "I", "User-mode dialog: invisible", false),
          Flag("UMode", "W", "User-mode dialog: wallops", false),
          Flag("UMode", "S", "User-mode dialog: server notices", false)}},
        {"Commands",
         {Kind(Line("AutoExec", "", "Run after connecting (one command a line):"), TField::List),
          Kind(Line("PreConnect", "", "Run before connecting:"), TField::List),
          Kind(Line("Disconnect", "", "Run after disconnecting:"), TField::List)}},
        {"Proxy",
         {Flag("Socks", "Enabled", "Connect through a proxy", false),
          Choose("Socks", "Ver", "Proxy type:", 2, {QStringLiteral("SOCKS 4"), QStringLiteral("SOCKS 4a"), QStringLiteral("SOCKS 5")}),
          Line("Socks", "Host", "Host:"), Number("Socks", "Port", "Port:", 1080, 1, 65535), Line("Socks", "User", "User:"),
          Kind(Line("Socks", "Pass", "Password:"), TField::Secret)}},
        {"Ident",
         {Flag("Ident", "Enabled", "Enable ident server", ident.Enabled),
          Flag("Ident", "WhileConn", "Only while connecting", ident.WhileConn),
          Flag("Ident", "ShowReq", "Show requests", ident.ShowReq), Line("Ident", "User", "User:", ident.User),
          Line("Ident", "System", "System:", ident.System),
          Number("Ident", "Port", "Port (113 needs privileges):", ident.Port, 0, 65535)}},
        {"CTCP",
         {Line("CTCP", "Version", "Version reply:", DefaultCtcpVersion()),
          Line("CTCP", "Finger", "Finger reply:", DefaultCtcpVersion()),
          Line("CTCP", "UserInfo", "User info reply:", DefaultQuitMessage()),
          Line("CTCP", "ClientInfo", "Client info reply:", DefaultCtcpClientInfo()),
          Flag("Flood", "CTCPFloodEnable", "Enable incoming CTCP flood control", true),
          Number("Flood", "CFMaxFlood", "Ignore user after (requests)", 10, 1, 10000),
          Number("Flood", "CFMaxTime", "requests within (seconds)", 10, 1, 3600),
          Number("Flood", "Interval", "Outgoing flood control (milliseconds)", 500, 1, 60000)}},
        {"Display",
         {Flag("Layout", "ToolBar", "Show main toolbar", true), Flag("Layout", "StatusBar", "Show status bar", true),
          Flag("Layout", "WindowListVisible", "Show window list", true),
          Flag("Layout", "NotifyVisible", "Show notify list", true),
          Flag("Layout", "ChanMonVisible", "Show channel monitor", false),
          Flag("Layout", "NickListOnLeft", "Nicklist on left", false),
          Flag("Layout", "HideOwnNick", "Hide own nickname", false),
          Flag("Layout", "ColorNickList", "Use colored nicklist", true),
          Flag("Layout", "NickColors", "Give every nick a colour of its own (text and nick list)", true),
          Flag("Layout", "UseGlyphs", "Use status glyphs", true),
          Flag("Layout", "LargeButtons", "Large toolbar buttons", true),
          Choose("Layout", "TBStyle", "Toolbar style:", 2,
                 {QStringLiteral("Icons only"), QStringLiteral("Text only"), QStringLiteral("Text and icons")}),
          Choose("Layout", "Style", "Window look:", 0, {QStringLiteral("Flat"), QStringLiteral("Sunken")}),
          Flag("Layout", "Timestamps", "Use time stamps", false), Flag("Layout", "WordWrap", "Word wrap text", true),
          Flag("Layout", "NoInterrupt", "Minimize new windows on creation", false),
          Flag("Layout", "UseHyperLinks", "Enable clickable links", true),
          Flag("Layout", "HighlightTabs", "Flash window tabs on activity", true),
          Flag("Layout", "FlashTaskbar", "Flash Windows taskbar button on activity", true),
          Flag("Layout", "DesktopNotifications", "Desktop notifications for private messages, highlights and DCC offers",
               true),
          Flag("Layout", "TrayIcon", "Show Nimbal IRC in the system tray", DefaultTrayIcon()),
          Flag("Layout", "TrayIconBlinkOnActivity", "Blink on activity", false),
          Flag("Layout", "TrayIconOnMin", "Minimize to tray", false),
          Kind(Line("Layout", "TrayIconIcon", "Tray icon file:"), TField::File)}},
        {"Spelling",
         {Flag("Spelling", "Enabled", "Mark misspelt words in the input line", true), SpellingLanguage()}},
        {"Backgrounds",
         {Flag("Layout", "UseBGImage", "Use background image:", false),
          Kind(Line("Layout", "BGImage", "Main window image:"), TField::File),
          Choose("Layout", "BGImageDM", "Drawing:", 0, bgModes),
          Kind(Line("Layout", "ServerBGImage", "Server windows' image:"), TField::File),
          Choose("Layout", "ServerBGStyle", "Drawing:", 0, winModes),
          Kind(Line("Layout", "ChannelBGImage", "Channel windows' image:"), TField::File),
          Choose("Layout", "ChannelBGStyle", "Drawing:", 0, winModes)}},
        {"Messages",
         {Flag("Output", "ActiveCTCP", "Display CTCP requests and replies in active window", false),
          Flag("Output", "ActiveErrors", "Display IRC errors in active window", false),
          Flag("Output", "ActiveNotice", "Display private notices in active window", false),
          Flag("Output", "ActivePrivMsg", "Display private messages in active window", false),
          Flag("Output", "DedicatedMessage", "Use a single message window", false),
          Flag("Output", "ActiveWho", "Display /who replies in active window", false),
          Flag("Output", "ActiveWhois", "Display /whois replies in active window", false),
          Flag("Notify", "UseActiveWin", "Display to active window", false),
          Flag("Output", "HideErrors", "Hide IRC error messages", false), Flag("Output", "HideMOTD", "Hide the MOTD", false),
          Flag("Output", "HidePING", "Hide PING/PONG", true), Flag("Output", "HideJoins", "Hide joins", false),
          Flag("Output", "HideParts", "Hide parts", false), Flag("Output", "HideQuits", "Hide quits", false),
          Flag("Output", "HideTopic", "Hide topic changes", false), Flag("Output", "HideModes", "Hide mode changes", false),
          Number("Output", "Buffer", "Scroll-back buffer (lines):", fresh.Buffer, 1, 1000000)}},
        {"Highlight",
         {Flag("Highlight", "Enabled", "Enable text highlighting", fresh.HighlightEnabled),
          Flag("Highlight", "Nick", "Highlight messages that name my nick", fresh.HighlightNick),
          Flag("Highlight", "Beep", "Beep on highlighted messages", fresh.HighlightBeep),
          Flag("Highlight", "Own", "Highlight own messages", fresh.HighlightOwn),
          Kind(Number("Highlight", "Color", "Highlight colour", 255, 0, INT_MAX), TField::Colour),
          Kind(Line("Highlight", "", "Words to highlight (one a line):"), TField::List)}},
        {"Ignore",
         {Flag("Ignore", "Enabled", "Enable ignore list", false),
          Kind(Line("Ignore", "", "Ignored masks (one a line):"), TField::List)}},
        {"Logging",
         {Flag("Logs", "Channel", "Log channel windows", false), Flag("Logs", "DCCChat", "Log DCC chat windows", false),
          Flag("Logs", "DCCFile", "Log DCC file transfers", false), Flag("Logs", "Query", "Log query windows", false),
          Flag("Logs", "Server", "Log server windows", false),
          Flag("Logs", "StripLogs", "Strip text formatting codes from logs", false),
          Flag("Logs", "SortByNet", "Store log files by network", false),
          Flag("Logs", "DateLogs", "Include date in log file name", false)}},
        {"Sounds",
         {Flag("Media", "Enabled", "Enable sounds", true),
          Flag("Media", "UseMediaTypes", "Use default application for unsupported file types", false),
          Flag("Media", "UseSoundex", "Use closest match for media files", false),
          Flag("Media", "IgnoreIfPlaying", "Ignore if already playing sound", false),
          Flag("Media", "ShowErrors", "Display error when media file not found", false),
          Flag("Media", "ShowEvents", "Display media events when no message is attached", false),
          Flag("MPlayer", "NoFilter", "Media window: list every file", true),
          Flag("MPlayer", "NoIcons", "Media window: no icons", false),
          Flag("MPlayer", "NoInfo", "Media window: no information", false),
          Flag("MPlayer", "NoSize", "Media window: no sizes", false)}},
        {"DCC",
         {Flag("DCC", "AutoAcceptChat", "Auto accept DCC chat requests", false),
          Flag("DCC", "AutoAcceptFile", "Auto accept DCC file transfer requests (Not recommended)", false),
          Flag("DCC", "WarnOnClose", "Warn on client exit", false),
          Flag("DCC", "ShowWarning", "Warn before accepting files", true),
          Line("DCC", "Ignore", "Ignore files of these types:", ".exe;.vbs;.js"),
          Flag("DCC", "UseNickFolder", "Create new folder for each nick", false),
          Choose("DCC", "LookupMethod", "Own address:", 0,
                 {QStringLiteral("Default"), QStringLiteral("Ask Server"), QStringLiteral("Use this IP")}),
          Line("DCC", "IP", "IP address:"), Flag("DCC", "LimitPorts", "Limit DCC ports from:", false),
          Number("DCC", "PortLow", "Lowest port:", 1024, 1, 65535), Number("DCC", "PortHigh", "Highest port:", 2048, 1, 65535),
          Choose("DCC", "BlockSize", "DCC block size:", 2048,
                 {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"),
                  QStringLiteral("8192")},
                 {512, 1024, 2048, 4096, 8192}),
          Choose("DCC", "GetHandler", "When receiving files...", 0, dccHandler),
          Choose("DCC", "SendHandler", "When sending files...", 0,
                 {QStringLiteral("Open DCC Manager"), QStringLiteral("Just send the file")})}},
        {"File server",
         {Kind(Line("FServ", "Path", "Default server directory:", SendPath()), TField::File),
          Number("FServ", "MaxGets", "Maximum downloads per connection:", 5, 1, 100),
          Number("FServ", "Timeout", "Idle timeout:", 60, 1, 86400),
          Kind(Line("FServ", "Welcome", "Log on welcome message:", AppPath() + "fserv.txt"), TField::File)}},
        {"Links",
         {Choose("Hyperlinks", "Application", "Open links with:", 0,
                 {QStringLiteral("Default"), QStringLiteral("Internet Explorer"), QStringLiteral("Mozilla Firefox")}),
          Choose("Hyperlinks", "Handler", "URL catcher:", 0,
                 {QStringLiteral("Save all displayed URLs"), QStringLiteral("Save only clicked URLs"),
                  QStringLiteral("Do not save URLs")})}},
        {"Windows",
         {Flag("Misc", "AutoRejoin", "Rejoin channels when kicked", false),
          Flag("Misc", "OpsPanel", "Always show the operator buttons", false),
          Flag("Misc", "MemberCount", "Show the member count", true),
          Flag("Misc", "ShowFullAddress", "Show full address on join", true),
          Flag("Misc", "MouseFix", "Force mouse wheel support", false),
          Flag("Misc", "WhoisOnMsg", "Whois on private message", false),
          Flag("Misc", "BeepOnInactive", "Beep on messages to inactive windows", false),
          Flag("Misc", "NoScroll", "Do not scroll inactive windows", false),
          Number("Misc", "EditHeightAdjust", "Extra height of input lines (pixels):", 0, -20, 100),
          Choose("Misc", "BanMode", "Ban mask type:", 2,
                 BanMaskChoices()),
          Line("Perform", "Channel", "Double-click in a channel:", "/chanmode"),
          Line("Perform", "Query", "Double-click in a query:"), Line("Perform", "DCCChat", "Double-click in a DCC chat:"),
          Line("Perform", "Server", "Double-click in a server window:", "/lusers")}},
        {"Files",
         {Flag("Main", "PluginEnable", "Enable plugins", true),
          Kind(Line("Events", "EventsFile", "Events file:", AppPath() + "events.ini"), TField::File),
          Kind(Line("Aliases", "AliasFile", "Alias file:", "Aliases.naf"), TField::File),
          Line("Popups", "Server", "Server popups:", "server.pop"), Line("Popups", "Channel", "Channel popups:", "channel.pop"),
          Line("Popups", "Query", "Query popups:", "message.pop"), Line("Popups", "DCC", "DCC chat popups:", "message.pop"),
          Line("Popups", "NickList", "Nick list popups:", "nicklist.pop"),
          Line("Popups", "Main", "Main menu popups:", "mainmenu.pop")}},
        {"Channel list",
         {Line("Filters", "Channel", "Channel name filter:"), Line("Filters", "Topic", "Topic filter:"),
          Number("Filters", "MemLow", "Fewest members:", 0, 0, INT_MAX),
          Number("Filters", "MemHigh", "Most members:", 0, 0, INT_MAX)}},
    };
}

// Short name for the std::string to QString conversion used throughout.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A 28 by 14 swatch filled with the colour as ResolveColour gives it for the button's palette. The
// icon size is set to the pixmap's size so it is not scaled.
void PaintSwatch(QToolButton* button, uint32_t colour)
{
    QPixmap swatch(28, 14);
    swatch.fill(ResolveColour(colour, button->palette()));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

// A button showing a colour that asks for another when clicked.
QToolButton* ColourButton(QWidget* parent, uint32_t& value)
{
    // The click handler writes the picked colour through the reference, so value must outlive the
    // button. A cancelled pick leaves both value and swatch unchanged.
    auto* button = new QToolButton(parent);
    QObject::connect(button, &QToolButton::clicked, button, [button, &value] {
        if (std::optional<uint32_t> picked = Dialogs().PickColour(value)) {
            value = *picked;
            PaintSwatch(button, value);
        }
    });
    return button;
}

// A line with a "..." button choosing a file.
QWidget* FileEditor(QWidget* parent, const QString& name)
{
    // The row box is returned; the caller finds the line edit inside it. The browse dialog starts
    // from the current text, and a cancel keeps that text.
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(name);
    auto* browse = new QToolButton(box);
    browse->setText(QStringLiteral("..."));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    QObject::connect(browse, &QToolButton::clicked, edit, [edit] {
        TFileQuery query;
        query.Title = "Select a file";
        query.FileName = edit->text().toStdString();
        if (std::optional<std::string> file = Dialogs().OpenFileName(query))
            edit->setText(Q(*file));
    });
    return box;
}

// Blank lines are dropped and the others trimmed: "  /join #a \n\n" gives one entry, "/join #a".
std::vector<std::string> LinesOf(const QPlainTextEdit* edit)
{
    std::vector<std::string> lines;
    for (const QString& line : edit->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.trimmed().toStdString());
    return lines;
}

// A font as the user reads it: the face actually used and its size, and where that face is
// the desktop's or stands in for a missing one.
QString FontDescription(const QFont& font, const std::string& named)
{
    // QFontInfo gives the face actually matched, which can differ from the one asked for. With
    // named "Foo" resolved to "Bar" at 10 pt, the text is "Bar, 10 pt (in place of Foo, not
    // installed)".
    const QFontInfo used(font);
    QString text = used.family() + QStringLiteral(", %1 pt").arg(used.pointSize());
    if (named.empty())
        text += QStringLiteral(" (the desktop's)");
    else if (used.family().compare(Q(named), Qt::CaseInsensitive) != 0)
        text += QStringLiteral(" (in place of ") + Q(named) + QStringLiteral(", not installed)");
    return text;
}

// Each pair is the key prefix in the [Fonts] section (prefix + Name, CharSet, Color, Size, Style)
// and the row label.
const char* const kFontPrefixes[][2] = {{"Status", "Server windows"}, {"Channel", "Channel windows"},
                                        {"Query", "Query windows"},   {"DCC", "DCC chat windows"},
                                        {"NickList", "Nick lists"},   {"Input", "Input lines"}};

} // namespace

// The dialog works on the server window's profile file, kept in FProfile for all reads and writes.
TSettingsDialog::TSettingsDialog(TServerForm* server, QWidget* parent)
    : QDialog(parent), FServer(server), FProfile(server->Profile)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("Settings"));
    // What the window runs with is what the dialog shows: the record is written first.
    TakePanelsShown(FServer);
    FServer->Settings.Save(FProfile);

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("PageTree"));
    FTree->setHeaderHidden(true);
    FTree->setFixedWidth(150);
    FPages = new QStackedWidget(this);
    FHeading = new QLabel(this);
    FHeading->setObjectName(QStringLiteral("Heading"));
    QFont bold = FHeading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    FHeading->setFont(bold);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(FHeading);
    right->addWidget(FPages, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(FTree);
    body->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(body, 1);
    outer->addWidget(buttons);

    // Order matters: the widgets must exist before Load fills them, and the tree signal is
    // connected after both, so building does not switch pages. PageNames is never empty here,
    // because PageLayouts always yields pages.
    BuildPages();
    Load();
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SelectPage(item->text(0));
    });
    // SelectPage makes the item current, which emits currentItemChanged and calls SelectPage
    // again; on that second call the item is already current, so the chain ends there.
    SelectPage(PageNames().front());
    resize(720, 560);
}

// Only the TField objects are freed here; the widgets are children of the dialog and go with it.
TSettingsDialog::~TSettingsDialog()
{
    for (TField* field : FFields)
        delete field;
}

// A scrollable page is pushed onto the stack and a tree item is added at the same time, so the
// tree index and the stack index of a page always match; SelectPage depends on this.
QWidget* TSettingsDialog::AddPage(const QString& name)
{
    auto* scroll = new QScrollArea(FPages);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    FPages->addWidget(scroll);
    new QTreeWidgetItem(FTree, {name});
    return page;
}

// Each table field is moved into a heap TField whose address never changes, which ColourButton's
// reference to ColourValue needs. Every editor is named "Section/Key", for example "Socks/Port".
// List fields with an empty key get "AutoExec/".
void TSettingsDialog::BuildPages()
{
    for (TPageLayout& layout : PageLayouts()) {
        QWidget* page = AddPage(QString::fromLatin1(layout.Name));
        auto* form = new QFormLayout(page);
        for (TField& f : layout.Fields) {
            auto* field = new TField(std::move(f));
            FFields.push_back(field);
            const QString name = Q(field->Section + "/" + field->Key);
            switch (field->Kind) {
            case TField::Bool: {
                auto* box = new QCheckBox(field->Label, page);
                field->Editor = box;
                form->addRow(box);
                break;
            }
            case TField::Int: {
                auto* spin = new QSpinBox(page);
                spin->setRange(field->Min, field->Max);
                field->Editor = spin;
                form->addRow(field->Label, spin);
                break;
            }
            case TField::Text:
            case TField::Secret: {
                auto* edit = new QLineEdit(page);
                if (field->Kind == TField::Secret)
                    edit->setEchoMode(QLineEdit::Password);
                field->Editor = edit;
                form->addRow(field->Label, edit);
                break;
            }
            case TField::Choice: {
                auto* combo = new QComboBox(page);
                combo->addItems(field->Choices);
                field->Editor = combo;
                form->addRow(field->Label, combo);
                break;
            }
            case TField::Colour: {
                QToolButton* button = ColourButton(page, field->ColourValue);
                field->Editor = button;
                form->addRow(field->Label, button);
                break;
            }
            case TField::List: {
                auto* edit = new QPlainTextEdit(page);
                edit->setMinimumHeight(90);
                field->Editor = edit;
                form->addRow(new QLabel(field->Label, page));
                form->addRow(edit);
                break;
            }
            case TField::File: {
                // findChild finds the one QLineEdit that FileEditor placed in the box.
                QWidget* box = FileEditor(page, name);
                field->Editor = box->findChild<QLineEdit*>();
                form->addRow(field->Label, box);
                break;
            }
            }
            // Setting the name for every kind lets the ident handler below find "Ident/Enabled"
            // and "Ident/Port".
            field->Editor->setObjectName(name);
        }
    }
    // The custom pages come after the table pages and register their savers and after-save hooks
    // as they are built.
    FontsPage();
    ColoursPage();
    FoldersPage();
    FormatsPage();

    // The ident responder follows its check box at once, not only after "OK".
    if (auto* ident = findChild<QCheckBox*>(QStringLiteral("Ident/Enabled"))) {
        connect(ident, &QCheckBox::toggled, this, [this](bool on) {
            TIdentResponder& responder = TIdentResponder::Instance();
            if (!on) {
                responder.Close();
                return;
            }
            auto* port = findChild<QSpinBox*>(QStringLiteral("Ident/Port"));
            // The port comes from the spin box, or 113 without one. Opening happens only when the
            // responder is not already listening. A failure is shown with the responder's error
            // and the check box stays on.
            if (!responder.Listening() && !responder.Open(port ? port->value() : 113))
                Dialogs().ShowMessage("Ident: cannot listen on port " + std::to_string(port ? port->value() : 113) +
                                      " (" + responder.LastError() + ")");
        });
    }
}

// The descriptors in fonts are shared by the row buttons, the reset button and the saver, so all
// see the same edits, and the shared pointer keeps them alive after this function returns. Each
// lambda holds an index rather than a reference, because emplace_back may move the elements while
// the loop adds rows.
QWidget* TSettingsDialog::FontsPage()
{
    QWidget* page = AddPage(QStringLiteral("Fonts"));
    auto* form = new QFormLayout(page);
    auto fonts = std::make_shared<std::vector<std::pair<std::string, TFontDesc>>>();
    auto shows = std::make_shared<std::vector<std::function<void()>>>();
    for (const auto& [prefix, label] : kFontPrefixes) {
        TFontDesc desc;
        ReadFontSetting(desc, FProfile, prefix);
        fonts->emplace_back(prefix, desc);
        auto* button = new QPushButton(page);
        button->setObjectName(QStringLiteral("Fonts/") + QLatin1String(prefix));
        const size_t index = fonts->size() - 1;
        // Shows the face actually used and its size in the button text, drawn in that font.
        auto show = [button, fonts, index] {
            const TFontDesc& d = (*fonts)[index].second;
            const QFont font = OutputQFont(d, d.Style);
            button->setText(FontDescription(font, d.Name));
            button->setFont(font);
        };
        show();
        shows->push_back(show);
        connect(button, &QPushButton::clicked, this, [this, fonts, index, show] {
            TFontDesc& d = (*fonts)[index].second;
            bool ok = false;
            const QFont picked = QFontDialog::getFont(&ok, OutputQFont(d, d.Style), this);
            if (!ok)
                return;
            d.Name = picked.family().toStdString();
            // pointSize is -1 for a font sized in pixels; the old size is kept then.
            d.Size = picked.pointSize() > 0 ? picked.pointSize() : d.Size;
            // The style is rebuilt from the picked font's flags only, so a flag left off in the
            // dialog is cleared.
            d.Style = (picked.bold() ? TFontDesc::fsBold : 0) | (picked.italic() ? TFontDesc::fsItalic : 0) |
                      (picked.underline() ? TFontDesc::fsUnderline : 0) |
                      (picked.strikeOut() ? TFontDesc::fsStrikeOut : 0);
            show();
        });
        form->addRow(QString::fromLatin1(label) + QLatin1Char(':'), button);
    }

    // The program's own font: stored only once one is chosen, so the desktop's follows otherwise.
    auto program = std::make_shared<std::optional<TApplicationFont>>(ReadApplicationFont(FProfile));
    auto* application = new QPushButton(page);
    application->setObjectName(QStringLiteral("Fonts/Application"));
    // Falls back to the application's current font when none is stored, when the face is not
    // installed, or when the size is not positive.
    auto programFont = [program] {
        const std::optional<TApplicationFont>& f = *program;
        if (f && QFontDatabase::hasFamily(Q(f->Face)) && f->Size > 0)
            return QFont(Q(f->Face), f->Size);
        return QApplication::font();
    };
    auto showProgram = [application, program, programFont] {
        const QFont font = programFont();
        application->setText(FontDescription(font, *program ? (*program)->Face : std::string()));
        application->setFont(font);
    };
    showProgram();
    shows->push_back(showProgram);
    connect(application, &QPushButton::clicked, this, [this, program, programFont, showProgram] {
        bool ok = false;
        const QFont picked = QFontDialog::getFont(&ok, programFont(), this);
        if (!ok)
            return;
        // value_or starts from the stored font, so its other members survive; a size of -1 becomes
        // the application font's point size.
        TApplicationFont chosen = program->value_or(TApplicationFont{});
        chosen.Face = picked.family().toStdString();
        chosen.Size = picked.pointSize() > 0 ? picked.pointSize() : QApplication::font().pointSize();
        *program = chosen;
        showProgram();
    });
    form->addRow(QStringLiteral("Program font:"), application);

    auto* desktop = new QPushButton(QStringLiteral("Use the desktop's fonts"), page);
    desktop->setObjectName(QStringLiteral("DesktopFonts"));
    // Each screen font gets a default TFontDesc's Name, Size and Style; CharSet and Color stay.
    // Clearing the program font makes the saver delete its key.
    connect(desktop, &QPushButton::clicked, this, [fonts, program, shows] {
        for (auto& [prefix, d] : *fonts) {
            const TFontDesc fresh;
            d.Name = fresh.Name;
            d.Size = fresh.Size;
            d.Style = fresh.Style;
        }
        program->reset();
        for (const auto& show : *shows)
            show();
    });
    form->addRow(QString(), desktop);

    // Every prefix writes all five keys, whether changed or not; the program font is written as
    // text, or its key removed when none is chosen.
    FSavers.push_back([fonts, program](TIniFile& ini) {
        for (const auto& [prefix, d] : *fonts) {
            ini.WriteString("Fonts", prefix + "Name", d.Name);
            ini.WriteInteger("Fonts", prefix + "CharSet", d.CharSet);
            ini.WriteColour("Fonts", prefix + "Color", d.Color);
            ini.WriteInteger("Fonts", prefix + "Size", d.Size);
            ini.WriteInteger("Fonts", prefix + "Style", d.Style);
        }
        if (*program)
            ini.WriteString("Fonts", "Application", ApplicationFontText(**program));
        else
            ini.DeleteKey("Fonts", "Application");
    });
    return page;
}

// One row per colour slot. Values are read through IniCached, with ColourOf(slot) as the fallback
// for a missing key. The buttons, the reset and the saver share the colours vector.
QWidget* TSettingsDialog::ColoursPage()
{
    QWidget* page = AddPage(QStringLiteral("Colours"));
    auto* layout = new QVBoxLayout(page);
    auto* table = new QTableWidget(int(ColourSlotCount), 2, page);
    table->setObjectName(QStringLiteral("ColourTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Colour"), QStringLiteral("Used for")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto colours = std::make_shared<std::vector<uint32_t>>();
    auto shared = IniCached(FProfile);
    for (int slot = 0; slot < int(ColourSlotCount); ++slot) {
        const std::string name(TColourScheme::SlotName(TColourSlot(slot)));
        colours->push_back(shared->ReadColour("Colors", name, ColourOf(TColourSlot(slot))));
        auto* button = new QToolButton(table);
        button->setObjectName(Q("Colors/" + name));
        PaintSwatch(button, colours->back());
        connect(button, &QToolButton::clicked, this, [button, colours, slot] {
            if (std::optional<uint32_t> picked = Dialogs().PickColour((*colours)[size_t(slot)])) {
                (*colours)[size_t(slot)] = *picked;
                PaintSwatch(button, *picked);
            }
        });
        table->setCellWidget(slot, 0, button);
        auto* label = new QTableWidgetItem(Q(std::string(TColourScheme::SlotLabel(TColourSlot(slot)))));
        label->setToolTip(QStringLiteral("Stored in the profile as ") + Q(name));
        table->setItem(slot, 1, label);
    }
    // The first column is sized to the swatch buttons.
    table->resizeColumnToContents(0);
    layout->addWidget(table);
    auto* defaults = new QPushButton(QStringLiteral("Default colours"), page);
    defaults->setObjectName(QStringLiteral("DefaultColours"));
    // Every slot returns to TColourScheme::DefaultOf. The cast holds because column 0 of each row
    // holds a QToolButton set above.
    connect(defaults, &QPushButton::clicked, this, [table, colours] {
        for (int slot = 0; slot < int(ColourSlotCount); ++slot) {
            (*colours)[size_t(slot)] = TColourScheme::DefaultOf(TColourSlot(slot));
            PaintSwatch(static_cast<QToolButton*>(table->cellWidget(slot, 0)), (*colours)[size_t(slot)]);
        }
    });
    layout->addWidget(defaults, 0, Qt::AlignLeft);
    // Every slot is written, changed or not, under the same names used to read it.
    FSavers.push_back([colours](TIniFile& ini) {
        for (int slot = 0; slot < int(ColourSlotCount); ++slot)
            ini.WriteColour("Colors", TColourScheme::SlotName(TColourSlot(slot)), (*colours)[size_t(slot)]);
    });
    return page;
}

// The edits start from each folder's current getter, not from the profile. On save an empty or
// unchanged path is skipped. Otherwise the setter runs and the getter's result is written, so the
// profile holds what the setter kept.
QWidget* TSettingsDialog::FoldersPage()
{
    QWidget* page = AddPage(QStringLiteral("Folders"));
    auto* form = new QFormLayout(page);
    struct TFolder
    {
        const char* Section;
        const char* Key;
        const char* Label;
        std::string (*Get)();
        void (*Set)(const std::string&);
    };
    // Section, key, label, getter and setter of each folder; static, because the saver lambdas
    // copy entries out of it.
    static const TFolder folders[] = {{"Logs", "LogPath", "Log files:", LogPath, SetLogPath},
                                      {"Media", "SoundPath", "Sounds:", SoundPath, SetSoundPath},
                                      {"DCC", "Folder", "Downloads:", GetPath, SetGetPath},
                                      {"DCC", "Upload", "Uploads:", SendPath, SetSendPath}};
    for (const TFolder& folder : folders) {
        auto* box = new QWidget(page);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit(Q(folder.Get()), box);
        edit->setObjectName(QLatin1String(folder.Section) + QLatin1Char('/') + QLatin1String(folder.Key));
        auto* browse = new QToolButton(box);
        browse->setText(QStringLiteral("..."));
        connect(browse, &QToolButton::clicked, edit, [edit] {
            const QString chosen = QFileDialog::getExistingDirectory(edit, QStringLiteral("Select a folder"), edit->text());
            if (!chosen.isEmpty())
                edit->setText(chosen);
        });
        row->addWidget(edit, 1);
        row->addWidget(browse);
        form->addRow(QString::fromLatin1(folder.Label), box);
        FSavers.push_back([edit, folder](TIniFile& ini) {
            const std::string path = edit->text().trimmed().toStdString();
            if (path.empty() || path == folder.Get())
                return;
            folder.Set(path);
            ini.WriteString(folder.Section, folder.Key, folder.Get());
        });
    }
    return page;
}

// The message formats live in their own file, not the profile: entries are read once here. The
// after-save hook writes the edited texts only when some row differs from what was read, then
// reloads the formats and lists any that were not taken. Row i of the table is entry i, so the
// indices line up.
QWidget* TSettingsDialog::FormatsPage()
{
    QWidget* page = AddPage(QStringLiteral("Message formats"));
    auto* layout = new QVBoxLayout(page);
    const auto entries = ReadFormatFile(FormatFileName());
    auto* table = new QTableWidget(int(entries.size()), 2, page);
    table->setObjectName(QStringLiteral("FormatTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Text")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(entries.size()); ++row) {
        auto* name = new QTableWidgetItem(Q(entries[size_t(row)].first));
        // Names are read-only, so only the texts can change.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem(Q(entries[size_t(row)].second)));
    }
    table->resizeColumnToContents(0);
    layout->addWidget(new QLabel(QStringLiteral("%s stands for the texts each line is given, in order."), page));
    layout->addWidget(table);
    // Runs in FAfterSave, so only after the profile was committed; a failed write of the format
    // file is reported and stops there.
    FAfterSave.push_back([table, entries] {
        auto changed = entries;
        for (int row = 0; row < table->rowCount(); ++row)
            changed[size_t(row)].second = table->item(row, 1)->text().toStdString();
        if (changed == entries)
            return;
        if (!WriteFormatFile(FormatFileName(), changed)) {
            Dialogs().ShowMessage("The message formats could not be written to " + FormatFileName() + ".");
            return;
        }
        std::vector<std::string> problems;
        LoadFormats(&problems);
        if (!problems.empty()) {
            std::string text = "Some message formats were not taken:";
            for (const std::string& problem : problems)
                text += "\n" + problem;
            Dialogs().ShowMessage(text);
        }
    });
    return page;
}

// The tree's top-level texts, in the order AddPage added them.
QStringList TSettingsDialog::PageNames() const
{
    QStringList names;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        names << FTree->topLevelItem(i)->text(0);
    return names;
}

// The match ignores case and outer spaces: " proxy " selects "Proxy". i is also the stack index
// (see AddPage). An unknown name returns false and leaves the page as it was.
bool TSettingsDialog::SelectPage(const QString& name)
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FTree->topLevelItem(i);
        if (item->text(0).compare(name.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        FPages->setCurrentIndex(i);
        // The check keeps the tree signal from setting the same item again.
        if (FTree->currentItem() != item)
            FTree->setCurrentItem(item);
        FHeading->setText(item->text(0));
        return true;
    }
    return false;
}

// The heading that SelectPage set, that is, the tree text of the page shown.
QString TSettingsDialog::CurrentPage() const
{
    return FHeading->text();
}

// Fills every table field from the profile, using the field's default for a missing key.
void TSettingsDialog::Load()
{
    TIniFile ini = IniOpen(FProfile);
    for (TField* f : FFields) {
        switch (f->Kind) {
        case TField::Bool:
            // Only a default of "1" counts as true.
            static_cast<QCheckBox*>(f->Editor)->setChecked(ini.ReadBool(f->Section, f->Key, f->Default == "1"));
            break;
        case TField::Int:
            // Int defaults were written with std::to_string, so std::stoi reads them back.
            static_cast<QSpinBox*>(f->Editor)->setValue(ini.ReadInteger(f->Section, f->Key, std::stoi(f->Default)));
            break;
        case TField::Text:
        case TField::File:
            static_cast<QLineEdit*>(f->Editor)->setText(Q(ini.ReadString(f->Section, f->Key, f->Default)));
            // A text longer than its box shows its beginning, not its end.
            static_cast<QLineEdit*>(f->Editor)->setCursorPosition(0);
            break;
        case TField::Secret:
            // The stored text is turned into the password by PasswordOfStored; a missing key gives
            // an empty one.
            static_cast<QLineEdit*>(f->Editor)->setText(Q(PasswordOfStored(ini.ReadString(f->Section, f->Key, ""))));
            break;
        // A word field: the stored word is matched case-insensitively, so "plain" selects "PLAIN
        // (account and password)". A missing key selects the first word.
        case TField::Choice: {
            if (!f->Words.empty()) {
                const std::string word = ini.ReadString(f->Section, f->Key, f->Words.front());
                auto* combo = static_cast<QComboBox*>(f->Editor);
                auto it = std::find_if(f->Words.begin(), f->Words.end(),
                                       [&](const std::string& w) { return SameTextAscii(w, word); });
                if (it == f->Words.end()) {
                    // A word the dialog does not know is kept, not replaced by the default.
                    f->Words.push_back(word);
                    combo->addItem(Q(word));
                    it = f->Words.end() - 1;
                }
                combo->setCurrentIndex(int(it - f->Words.begin()));
                break;
            }
            // With Values, the stored value is looked up: for BlockSize, 4096 selects index 3,
            // while 3000 is not in the list, gives -1 and shows the first entry, 512. Without
            // Values, the value is the index itself.
            const int value = ini.ReadInteger(f->Section, f->Key, std::stoi(f->Default));
            int index = value;
            if (!f->Values.empty()) {
                auto it = std::find(f->Values.begin(), f->Values.end(), value);
                index = it == f->Values.end() ? -1 : int(it - f->Values.begin());
            }
            auto* combo = static_cast<QComboBox*>(f->Editor);
            // An index out of range shows the first entry: a Ver of 7 shows "SOCKS 4".
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
            break;
        }
        case TField::Colour:
            // The default text is parsed as unsigned and kept in ColourValue, which the swatch
            // button edits and Save writes.
            f->ColourValue = ini.ReadColour(f->Section, f->Key, uint32_t(std::stoul(f->Default)));
            PaintSwatch(static_cast<QToolButton*>(f->Editor), f->ColourValue);
            break;
        // The whole section is read as a list and shown one entry per line.
        case TField::List: {
            QStringList lines;
            for (const std::string& line : ini.ReadList(f->Section))
                lines << Q(line);
            static_cast<QPlainTextEdit*>(f->Editor)->setPlainText(lines.join(QLatin1Char('\n')));
            break;
        }
        }
    }
}

// Every field goes into one TIniFile, which is committed once at the end. The proxy's "Level"
// follows "Ver": enabled with Ver 2 (SOCKS 5) writes Level 3, disabled writes 0.
bool TSettingsDialog::Save()
{
    TIniFile ini = IniOpen(FProfile);
    for (const TField* f : FFields) {
        switch (f->Kind) {
        case TField::Bool:
            ini.WriteBool(f->Section, f->Key, static_cast<QCheckBox*>(f->Editor)->isChecked());
            break;
        case TField::Int:
            ini.WriteInteger(f->Section, f->Key, static_cast<QSpinBox*>(f->Editor)->value());
            break;
        case TField::Text:
        case TField::File:
            ini.WriteString(f->Section, f->Key, static_cast<QLineEdit*>(f->Editor)->text().toStdString());
            break;
        case TField::Secret:
            ini.WriteString(f->Section, f->Key, StoredPassword(static_cast<QLineEdit*>(f->Editor)->text().toStdString()));
            break;
        case TField::Choice: {
            const int index = static_cast<QComboBox*>(f->Editor)->currentIndex();
            if (!f->Words.empty()) {
                // max(index, 0) keeps an empty combo (index -1) on the first word; a word Load
                // added is written back unchanged.
                ini.WriteString(f->Section, f->Key, f->Words[size_t(std::max(index, 0))]);
                break;
            }
            // With Values, the index is mapped back: index 3 of BlockSize writes 4096.
            ini.WriteInteger(f->Section, f->Key, f->Values.empty() ? index : f->Values[size_t(index)]);
            break;
        }
        case TField::Colour:
            ini.WriteColour(f->Section, f->Key, f->ColourValue);
            break;
        case TField::List: {
            const std::vector<std::string> lines = LinesOf(static_cast<QPlainTextEdit*>(f->Editor));
            // With an old Count of 5 and three lines now, the loop below deletes keys "4" and "5".
            const int old = ini.ReadInteger(f->Section, "Count", 0);
            ini.WriteList(f->Section, "", lines);
            // Entries past the new end would come back if the list grew again.
            for (int i = int(lines.size()) + 1; i <= old; ++i)
                ini.DeleteKey(f->Section, std::to_string(i));
            break;
        }
        }
    }
    // The connection reads the proxy's protocol as "Level" (1 SOCKS 4, 2 SOCKS 4a, 3 SOCKS 5),
    // the dialog keeps its choice as "Ver": both are written so the choice takes effect.
    ini.WriteInteger("Socks", "Level",
                     ini.ReadBool("Socks", "Enabled", false) ? ini.ReadInteger("Socks", "Ver", 2) + 1 : 0);
    // A CTCP version reply without the prefix checked here is replaced by the default reply.
    const std::string version = ini.ReadString("CTCP", "Version", "");
    if (version.rfind("Nimbal IRC v", 0) != 0)
        ini.WriteString("CTCP", "Version", DefaultCtcpVersion());
    // The savers of the custom pages write into the same ini before the commit, so their keys land
    // in the same write.
    for (const auto& save : FSavers)
        save(ini);
    // The result of the commit is the result of Save.
    return IniCommit(ini);
}

// A failed write shows a message and returns false, and the after-save hooks do not run. Otherwise
// the hooks run, then the changes are passed on through ApplyProfileChanges when a main form
// exists, or the server's settings are reloaded from the profile.
bool TSettingsDialog::Apply()
{
    if (!Save()) {
        Dialogs().ShowMessage("The settings could not be written to " + FProfile + ".");
        return false;
    }
    for (const auto& after : FAfterSave)
        after();
    if (TMainForm* main = MainFormOf(FServer->MainForm()))
        ApplyProfileChanges(*main, FProfile);
    else
        FServer->Settings.Load(FProfile);
    return true;
}

// The dialog closes only when Apply succeeds; otherwise it stays open with the user's edits.
void TSettingsDialog::accept()
{
    if (Apply())
        QDialog::accept();
}

// Returns the active server window, or otherwise the window OpenProfile gives for the active
// profile; null without a main form.
TServerForm* SettingsServer(TMainForm* main)
{
    if (!main)
        return nullptr;
    if (TServerForm* server = main->ActiveServerWindow())
        return server;
    return main->OpenProfile(ActiveProfile());
}

// A null server shows nothing. The dialog is modal and lives on the stack. An unknown page name
// leaves the first page, Connection, shown.
void ShowSettingsDialog(TServerForm* server, const std::string& page, QWidget* parent)
{
    if (!server)
        return;
    TSettingsDialog dialog(server, parent);
    if (!page.empty())
        dialog.SelectPage(Q(page));
    dialog.exec();
}
