/*
 * Implements the desktop services Qt can provide directly (starting programs, the trash, the host
 * name, addresses, the login name) and the process-wide platform pointer. It also has helpers that
 * turn link text into an address, open it with a chosen or the default browser, and map beep types
 * to sounds. Platform() falls back to a static headless platform while nothing is installed.
 */
#include "platform/Platform.h"

#include "platform/HeadlessPlatform.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {
TPlatform* gPlatform = nullptr;
}

bool TPlatform::StartProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

std::string WebAddress(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:", "news:"})
        if (lower.rfind(scheme, 0) == 0)
            return text;
    if (lower.rfind("www.", 0) == 0)
        return "http://" + text;
    if (lower.rfind("ftp.", 0) == 0)
        return "ftp://" + text;
    return {};
}

bool OpenWebAddress(const std::string& url, int application)
{
    bool started = false;
#ifdef Q_OS_WIN
    if (application == 1)
        started = Platform().StartProgram("iexplore.exe", {url});
    else if (application == 2)
        started = Platform().StartProgram("firefox.exe", {url});
#else
    if (application == 2)
        started = Platform().StartProgram("firefox", {url});
#endif
    // A named browser that failed to start, or none chosen, falls back to the desktop's default
    // handler.
    return started || Platform().OpenDocument(url);
}

std::string NoBrowserMessage(const std::string& url)
{
    return "No web browser opened " + url +
           ": choose one under Options > Client setup > Links, or set the desktop's default web browser";
}

bool TPlatform::MoveToTrash(const std::string& path)
{
    return QFile::moveToTrash(QString::fromStdString(path));
}

std::string TPlatform::LocalHostName()
{
    return QHostInfo::localHostName().toStdString();
}

std::string TPlatform::LocalAddress()
{
    QString v6;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.isLinkLocal())
            continue;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString().toStdString();
        if (v6.isEmpty())
            v6 = a.toString();
    }
    return v6.isEmpty() ? std::string("127.0.0.1") : v6.toStdString();
}

TPlatform::TSound SoundOfBeepType(int type)
{
    // The type is cut to a signed byte first, so 255 sounds like -1 (the simple beep) and 272 like
    // 16 (error).
    switch (static_cast<int8_t>(type)) {
    case -1: return TPlatform::TSound::Simple;
    case 16: return TPlatform::TSound::Error;
    case 32: return TPlatform::TSound::Question;
    case 48: return TPlatform::TSound::Warning;
    case 64: return TPlatform::TSound::Information;
    default: return TPlatform::TSound::Default;
    }
}

std::string TPlatform::LoginName()
{
    for (const char* name : {"USER", "LOGNAME", "USERNAME"})
        if (const QByteArray value = qgetenv(name).trimmed(); !value.isEmpty())
            return value.toStdString();
    // A service started without a login environment: the home folder is named after the user.
    const QString home = QDir::home().dirName();
    return home.toStdString();
}

bool TPlatform::HasNotificationArea()
{
    // Without an override no notification area is reported.
    return false;
}

TPlatform& Platform()
{
    static THeadlessPlatform headless;
    return gPlatform ? *gPlatform : headless;
}

void SetPlatform(TPlatform* platform)
{
    gPlatform = platform;
}
