/*
 * Checks a published version file against RunningVersion and, when a newer version is listed,
 * emits UpdateAvailable with notes taken from the file or fetched from a notes address.
 * TUpdateCheck keeps at most one outstanding reply in FReply. Run starts the version fetch.
 * VersionFileArrived parses the file and then ends, offers, or starts the notes fetch.
 * NotesArrived offers either the page or an error text. Offer and End both clear FReply and emit
 * Finished, so Running() turns false and a later Run can start again. The free functions read and
 * write ini settings and write a version file in the same name=value form.
 */
#include "services/UpdateCheck.h"

#include "settings/DataFolders.h"
#include "settings/Ini.h"

#include "Version.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <charconv>
#include <cstdio>

namespace {

// A version file is a few lines; a notes page is a page. Anything far larger is not what we
// asked for.
constexpr qint64 kMaxVersionFile = 64 * 1024;
constexpr qint64 kMaxNotes = 1024 * 1024;
// Applied to each request in Fetch, so a stalled transfer ends as an error.
constexpr int kTransferTimeoutMs = 30000;

// ASCII only: bytes outside A–Z are left as they are.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool Blank(const std::string& s)
{
    // An empty string also counts as blank.
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

QNetworkReply* Fetch(QNetworkAccessManager* net, const std::string& address, qint64 limit)
{
    QNetworkRequest request{QUrl(QString::fromStdString(address))};
    // Redirects are followed, except from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral(NIMBAL_PRODUCT " ") + QStringLiteral(NIMBAL_VERSION));
    QNetworkReply* reply = net->get(request);
    // The reply is the connection's context, so the lambda goes away with it. Aborting makes the
    // reply finish with an error, which the finished handlers treat as a failed check.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            reply->abort();
    });
    return reply;
}

} // namespace

std::string TVersion::Text() const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", Major, Minor, Release, Build);
    return buf;
}

std::optional<TVersion> ParseVersion(std::string_view text)
{
    unsigned parts[4] = {0, 0, 0, 0};
    // "1.2.3" yields 1, 2 and 3, then stops at the piece with no dot, leaving Build 0. "1..2"
    // fails on the empty piece. Text after a fourth dot is never examined.
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        // Parsing into unsigned rejects a sign, and rejects values too large for unsigned.
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size())
            return std::nullopt;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return TVersion{parts[0], parts[1], parts[2], parts[3]};
}

TVersion ProgramVersion()
{
    // The build's version has three numbers; the fourth (build) is 0.
    return ParseVersion(NIMBAL_VERSION).value_or(TVersion{});
}

std::map<std::string, std::string> ReadVersionFile(std::string_view text)
{
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lines split on '\n' with one trailing '\r' dropped. The value is everything after the
        // first '=', further '=' included. Names are lowered but not trimmed.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        // The first of several equal names counts.
        values.emplace(Lower(std::string(line.substr(0, eq))), std::string(line.substr(eq + 1)));
    }
    return values;
}

bool SaveVersionInfo(const std::string& file, const std::string& updateUrl, const std::string& notes,
                     const std::string& notesUrl, std::string* error)
{
    // The version is always written with four numbers, and lines end with CRLF.
    std::string text = "LatestVersion=" + ProgramVersion().Text() + "\r\nUpdateURL=" + updateUrl + "\r\n";
    if (!Blank(notes))
        text += "NewVersionInfo=" + notes + "\r\n";
    else
        text += "NewVersionInfoURL=" + notesUrl + "\r\n";
    // QSaveFile writes to a temporary file that only commit() puts in place, so a failed write
    // leaves the old file untouched.
    QSaveFile out(QString::fromStdString(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !out.commit()) {
        if (error)
            *error = "Cannot write \"" + file + "\": " + out.errorString().toStdString();
        return false;
    }
    return true;
}

std::string VersionFileAddress()
{
    return IniRead(MainIni(), "Main", "UpdateCheckURL", NIMBAL_URL "/releases/latest/download/version.txt");
}

std::string DownloadPageAddress()
{
    return IniRead(MainIni(), "Main", "DownloadPage", NIMBAL_URL "/releases");
}

void DisableAutoUpdate()
{
    IniWrite(MainIni(), "Main", "AutoUpdate", "0");
}

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent)
{
    FTimer.setSingleShot(true);
    // The address is read when the timer fires, so an ini change made before then counts.
    connect(&FTimer, &QTimer::timeout, this, [this] { Run(VersionFileAddress()); });
}

TUpdateCheck::~TUpdateCheck()
{
    if (FReply)
        FReply->abort();
}

void TUpdateCheck::Arm(int delayMs)
{
    FTimer.start(delayMs);
}

void TUpdateCheck::Run(const std::string& address)
{
    // Stopping the timer keeps an armed check from starting a second run; while a reply is
    // outstanding the call does nothing.
    FTimer.stop();
    if (FReply)
        return;
    // Created on first use and owned by this object, then reused for later fetches.
    if (!FNet)
        FNet = new QNetworkAccessManager(this);
    FReply = Fetch(FNet, address, kMaxVersionFile);
    connect(FReply, &QNetworkReply::finished, this, &TUpdateCheck::VersionFileArrived);
}

void TUpdateCheck::VersionFileArrived()
{
    QNetworkReply* reply = FReply;
    // Deleted later, not now, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return End();
    const QByteArray body = reply->readAll();
    auto values = ReadVersionFile(std::string_view(body.constData(), size_t(body.size())));
    // A missing key inserts an empty value, which ParseVersion rejects, so the check ends.
    FPublished = values["latestversion"];
    const std::optional<TVersion> published = ParseVersion(FPublished);
    if (!published)
        return End(); // "The version info string ... could not be parsed": silent like every failure
    // The whole number decides: a new major version may well start its build count again.
    if (Lower(FPublished) == Lower(RunningVersion.Text()) || !(RunningVersion < *published))
        return End();
    FDownloadUrl = values["updateurl"];
    const std::string notes = values["newversioninfo"];
    FNotesUrl = values["newversioninfourl"];
    // Notes in the file win. When both the notes and their address are blank, the update is still
    // offered, with blank notes.
    if (!Blank(notes) || Blank(FNotesUrl))
        return Offer(notes);
    // FReply now holds the notes reply; the version reply is already queued for deletion.
    FReply = Fetch(FNet, FNotesUrl, kMaxNotes);
    connect(FReply, &QNetworkReply::finished, this, &TUpdateCheck::NotesArrived);
}

void TUpdateCheck::NotesArrived()
{
    QNetworkReply* reply = FReply;
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        return Offer(std::string(body.constData(), size_t(body.size())));
    }
    // valueToKey gives the enum's name, such as HostNotFoundError, or null for a value it does not
    // know. A failed notes fetch still offers the update, with this error text as its notes.
    const char* kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    Offer("Cannot get the information page for the new version at URL \"" + FNotesUrl + "\".\r\nException " +
          (kind ? kind : "NetworkError") + ": \"" + reply->errorString().toStdString() + "\"");
}

void TUpdateCheck::Offer(const std::string& notes)
{
    // Cleared before emitting, so slots see Running() false and may call Run again.
    FReply = nullptr;
    Q_EMIT UpdateAvailable(QString::fromStdString(notes), QString::fromStdString(FDownloadUrl));
    Q_EMIT Finished();
}

void TUpdateCheck::End()
{
    FReply = nullptr;
    Q_EMIT Finished();
}
