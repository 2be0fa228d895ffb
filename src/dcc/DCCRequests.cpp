/*
 * Acts on the DCC requests that peers send: AnswerRequest, installed as the session's DCC request
 * hook, pads the request's words and branches on the first word. RESUME and ACCEPT go to a
 * transfer already waiting in the DCC manager, found by port and nick. CHAT opens a chat window
 * once the settings or the user accept. Every other type is treated as a file offer: it is
 * checked, placed on a path, and then either continued through a RESUME exchange or started as a
 * new receive.
 */
#include "dcc/DCCRequests.h"

#include "dcc/DCCChatForm.h"
#include "dcc/DCCManager.h"
#include "dcc/DownloadName.h"
#include "dcc/IncompleteFiles.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "session/ServerForm.h"
#include "session/SessionHooks.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/CommandRunner.h"
#include "windows/WindowHost.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// Offers larger than this are not files anybody sends (and overflow what follows).
constexpr int64_t kMaxOfferSize = int64_t(1) << 50;
// Transfers still running that one nick may have started with offers.
constexpr int kMaxActivePerNick = 20;

// The peer's address in an offer: the 32-bit number, or a dotted address.
std::optional<uint32_t> OfferAddress(const std::string& text)
{
    // The dotted form is used only when the text contains a dot, and a dotted address that parses
    // to 0 is refused. Anything else is read as the 32-bit number, so "3232235777" takes the
    // second path.
    if (auto dotted = ParseIPv4(text); dotted && text.find('.') != std::string::npos)
        return *dotted ? dotted : std::nullopt;
    const auto n = WholeNumber(text);
    // Zero and values above 32 bits are refused, so 4294967296 gives no address.
    if (!n || *n == 0 || *n > 0xFFFFFFFFll)
        return std::nullopt;
    return static_cast<uint32_t>(*n);
}

std::optional<int> OfferPort(const std::string& text)
{
    const auto n = WholeNumber(text);
    // Only ports 1 to 65535 pass; "0" or "70000" give nothing.
    if (!n || *n < 1 || *n > 65535)
        return std::nullopt;
    return static_cast<int>(*n);
}

std::string Quoted(const std::string& name)
{
    // Only a space triggers quoting, which keeps the name as one word in the RESUME line.
    return name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
}

// A chat window connected to an offer of nick (address user@host, the offer's ip and port).
void OpenChat(TServerForm& server, const std::string& nick, const std::string& address, uint32_t ip, int port)
{
    TWindowHost* host = server.MainForm();
    TDCCChatForm* chat = host ? host->OpenDCCChatWindow(&server, nick) : nullptr;
    if (!chat)
        return;
    chat->OwnNick = server.MyNick();
    chat->SetWindowLabel(nick + " [" + address + "]");
    // The address is handed over as the decimal text of the 32-bit number, not in dotted form.
    chat->Connect(std::to_string(ip), std::to_string(port));
}

void AnswerChat(TServerForm& server, const std::string& nick, const std::string& address, uint32_t ip, int port)
{
    // The nick!user@host form fills the dialog and is also the source of the ignore mask.
    const std::string from = nick + "!" + address;
    if (TWindowHost* host = server.MainForm())
        host->NotifyUser(&server, &server, "dcc chat " + LowerAscii(nick), "DCC chat from " + nick,
                         nick + " (" + address + ") asks for a DCC chat", "im");
    TDCCRequest request;
    request.Nick = nick;
    request.From = from;
    const TDialogs::TDCCAnswer answer =
        server.Settings.AutoAcceptChat ? TDialogs::daAccept : Dialogs().DCCChatRequest(request);
    if (answer == TDialogs::daIgnoreUser)
        server.Runner->ExecuteLine("", "/ignore " + GetHostMask(from, 2), false);
    else if (answer == TDialogs::daAccept)
        OpenChat(server, nick, address, ip, port);
}

void AcceptFileOffer(TServerForm& server, const std::string& nick, const std::string& address, bool fast,
                     const std::string& offered, uint32_t ip, int port, const std::string& sizeText)
{
    TSettings& settings = server.Settings;
    const std::string from = nick + "!" + address;
    const std::string name = CleanOfferedName(offered);
    const std::string ext = NameExtension(name);
    // The extension counts as ignored if it appears anywhere in the lowercased ignore list. A name
    // with no extension is never refused here.
    if (!ext.empty() && LowerAscii(settings.DCCIgnore).find(ext) != std::string::npos) {
        server.ShowError(nick + " [" + address + "] attempted to send you a file marked as IGNORED: " + PrintableName(name));
        return;
    }
    std::string_view trimmed = sizeText;
    // Trailing spaces and carriage returns are cut, since the size is the last word of the line.
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\r'))
        trimmed.remove_suffix(1);
    const auto size = WholeNumber(trimmed);
    // Sizes above 2^50 are refused, so later arithmetic on the size cannot overflow.
    if (!size || *size > kMaxOfferSize) {
        server.ShowError("Ignoring DCC " + std::string(fast ? "TSEND" : "SEND") + " of " + PrintableName(name) + " from " +
                         nick + " (" + address + "): invalid size \"" + PrintableName(std::string(trimmed)) + "\"");
        return;
    }
    int active = 0;
    // This counts unfinished entries whose nick matches without regard to ASCII case. Once 20 are
    // running, a new offer is refused.
    for (const auto& e : DCCManager().Entries())
        active += !e->Finished && SameTextAscii(e->Nick, nick);
    if (active >= kMaxActivePerNick) {
        server.ShowError("Ignoring DCC SEND of " + PrintableName(name) + " from " + nick + ": too many transfers from " + nick);
        return;
    }

    // The download folder, or the nick's folder inside it (made when a file arrives).
    std::string folder = GetPath();
    if (settings.UseNickFolder)
        folder += CleanOfferedName(SafeFileName(nick)) + "/";
    std::string path = folder + name;
    const int kind = fast ? TDCCEntry::dkTReceive : TDCCEntry::dkReceive;
    // When the offer is accepted without asking, the path must stay inside the download folder.
    // When the user picks the path, folder becomes that file's folder instead, so any free name is
    // sought there.
    bool accepted = settings.AutoAcceptFile;
    if (TWindowHost* host = server.MainForm())
        host->NotifyUser(&server, &server, "dcc send " + LowerAscii(nick), "DCC file from " + nick,
                         name + " (" + FormatByteSize(*size) + ")", "transfer");
    if (!accepted) {
        TDCCRequest request;
        request.Nick = nick;
        request.From = from;
        request.FileName = name;
        request.Size = *size;
        request.SavePath = path;
        request.ShowWarning = settings.ShowWarning;
        const TDialogs::TDCCAnswer answer = Dialogs().DCCFileRequest(request);
        // A changed warning choice is written to the active profile at once.
        if (request.ShowWarning != settings.ShowWarning) {
            settings.ShowWarning = request.ShowWarning;
            TIniFile ini = IniOpen(ActiveProfile());
            ini.WriteBool("DCC", "ShowWarning", request.ShowWarning);
            IniCommit(ini);
        }
        if (answer == TDialogs::daIgnoreUser) {
            server.Runner->ExecuteLine("", "/ignore " + GetHostMask(from, 2), false);
            return;
        }
        if (answer != TDialogs::daAccept || request.SavePath.empty())
            return;
        path = request.SavePath;
        // The nick's folder is placed between the chosen folder and the file name, and it is
        // created now.
        if (settings.UseNickFolder) {
            const QFileInfo chosen(QString::fromStdString(path));
            const std::string sub = chosen.absolutePath().toStdString() + "/" + CleanOfferedName(SafeFileName(nick));
            QDir().mkpath(QString::fromStdString(sub));
            path = sub + "/" + chosen.fileName().toStdString();
        }
        folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString() + "/";
    } else if (!IsInsideFolder(folder, path)) {
        server.ShowError("Ignoring DCC SEND of " + PrintableName(name) + " from " + nick +
                         ": the name leads outside the download folder");
        return;
    }

    // A file of that name is continued when it is shorter, else the new one gets a free name.
    // Without asking, only a file this program left incomplete is continued: any other is the
    // user's own. A name a waiting transfer will write is taken too.
    const QFileInfo existing(QString::fromStdString(path));
    auto taken = [](const std::string& p) { return DCCManager().Claimed(p); };
    if (existing.exists() || existing.isSymLink() || taken(path)) {
        // have is -1 unless the path is a regular file that is not a symlink and that no waiting
        // receive claims, so in those cases resume is off.
        const int64_t have = existing.isFile() && !existing.isSymLink() && !taken(path) ? existing.size() : -1;
        // Only a non-empty file shorter than the offer can be continued. For example, have 300
        // with size 1000 resumes, while have 1000 gets a new name. Without a dialog, the file must
        // also be one this program left incomplete.
        bool resume = have > 0 && have < *size && (!accepted || LeftIncompleteByUs(path, *size));
        if (resume && !accepted) {
            const TDialogs::TAnswer choice =
                Dialogs().Ask("DCC File Request", "The file " + path + " already exists (" + FormatByteSize(have) +
                                                      "). Resume the transfer? (No saves it under a new name)", true);
            // Cancel drops the offer; No falls through to a new name.
            if (choice == TDialogs::mrCancel)
                return;
            resume = choice == TDialogs::mrYes;
        }
        if (resume) {
            // The receive is registered to wait for ACCEPT. RESUME then names the file as it was
            // offered, or the cleaned name if the offered one is empty, together with the offer's
            // port and our length.
            DCCManager().PrepareResume(kind, ip, port, *size, have, &server, nick, path);
            server.SendAutomatic("PRIVMSG " + nick + " :\x01" "DCC RESUME " + Quoted(offered.empty() ? name : offered) +
                                 " " + std::to_string(port) + " " + std::to_string(have) + "\x01");
            return;
        }
        // Paths claimed by waiting receives count as taken; an empty result means no name was
        // free.
        path = FreePath(folder, QFileInfo(QString::fromStdString(path)).fileName().toStdString(), taken);
        if (path.empty()) {
            server.ShowError("Ignoring DCC SEND of " + PrintableName(name) + " from " + nick + ": no free file name");
            return;
        }
    }
    // A new receive always starts at offset 0.
    DCCManager().StartReceive(kind, ip, port, *size, 0, &server, nick, path);
    // The window is asked to show only when GetHandler is 0.
    if (settings.GetHandler == 0)
        DCCManager().RequestShow();
}

// The peer asks to continue a file we offer from an offset.
void AnswerResume(TServerForm& server, const std::string& nick, const std::vector<std::string>& words)
{
    const auto port = OfferPort(words[2]);
    // The words are type, file, port, offset. An offset that cannot be read counts as 0, which
    // restarts the send from the beginning.
    const auto position = WholeNumber(words[3]).value_or(0);
    TDCCEntry* entry = port ? DCCManager().FindWaitingSend(*port, nick) : nullptr;
    if (!entry)
        return;
    // An offset at or beyond the size gets an error notice, and the send keeps waiting.
    if (position >= entry->Size) {
        server.SendAutomatic("NOTICE " + nick + " :\x01" "ERRMSG Requested offset is past EOF.\x01");
        return;
    }
    // All three counters move together, so progress and acknowledgements both count from the
    // resume point. The file is seeked only if it is open.
    entry->StartOffset = entry->Position = entry->Acknowledged = position;
    if (entry->File)
        entry->File->seek(position);
    // The port is echoed exactly as the peer wrote it, with a fixed file name.
    server.SendAutomatic("PRIVMSG " + nick + " :\x01" "DCC ACCEPT file.ext " + words[2] + " " + std::to_string(position) +
                         "\x01");
}

// The peer agrees to continue a file we asked to resume.
void AnswerAccept(TServerForm& server, const std::string& nick, const std::vector<std::string>& words)
{
    // An ACCEPT whose file word is empty is refused with a beep.
    if (words[1].empty()) {
        server.ShowError("Ignoring DCC ACCEPT from " + nick + " (invalid)");
        Platform().Beep();
        return;
    }
    const auto port = OfferPort(words[2]);
    const auto position = WholeNumber(words[3]);
    TDCCEntry* entry = port ? DCCManager().FindWaitingReceive(*port, nick) : nullptr;
    if (!entry)
        return;
    // The offset must equal the one we asked for. Otherwise the entry stays waiting and the peer
    // gets an error notice.
    if (!position || *position != entry->StartOffset) {
        server.SendAutomatic("NOTICE " + nick + " :\x01" "ERRMSG That's not the offset I requested.\x01");
        return;
    }
    // The window is shown only when Resume succeeds and GetHandler is 0.
    if (DCCManager().Resume(entry) && server.Settings.GetHandler == 0)
        DCCManager().RequestShow();
}

void AnswerRequest(TServerForm& server, const std::string& nick, const std::string& address,
                   std::vector<std::string> words)
{
    // Padding to five words keeps indexes 0 to 4 valid; missing words are empty and fail parsing.
    words.resize(std::max<size_t>(words.size(), 5));
    const std::string& type = words[0];
    if (type == "RESUME")
        return AnswerResume(server, nick, words);
    if (type == "ACCEPT")
        return AnswerAccept(server, nick, words);
    const auto ip = OfferAddress(words[2]);
    const auto port = OfferPort(words[3]);
    // An invalid address is reported before an invalid port.
    if (!ip || !port) {
        server.ShowError("Ignoring DCC " + type + " from " + nick + " (" + address + "): " +
                         (!ip ? "invalid address \"" + PrintableName(words[2]) + "\""
                              : "invalid port \"" + PrintableName(words[3]) + "\""));
        return;
    }
    if (type == "CHAT")
        AnswerChat(server, nick, address, *ip, *port);
    else
        AcceptFileOffer(server, nick, address, type == "TSEND", words[1], *ip, *port, words[4]);
}

} // namespace

void InstallDCCRequests()
{
    // Each call replaces whatever hook was set before.
    SessionHooks().DCCRequest = AnswerRequest;
}
