#include "RawIrcPeer.h"
#include "WindowedCopy.h"
#include "support/NgircdServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray MappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A tenth of a second of silence as a wave file (8 kHz mono 8-bit).
QByteArray SilentWave()
{
    QByteArray wave("RIFF\x44\x03\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\x20\x03\0\0", 44);
    return wave + QByteArray(800, char(0x80));
}

} // namespace

// Sound playing (Qt Multimedia, its decoders, the sound server's client) costs start-up time and
// memory most sessions never use: the program with windows maps it at the first sound. The same
// holds for printing, spell checking and TLS on a plain connection.
TEST(WindowedStart, MediaLibrariesAreLoadedAtTheFirstSoundNotAtStart)
{
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    QTemporaryDir home;
    QFile profile(home.filePath(QStringLiteral("default.npf")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("[Main]\nNick1=qwx\nNick2=qwx_\nShowDialog=0\n");
    profile.close();
    // The update check (half a minute after start) asks over HTTPS, which needs the TLS library.
    QFile settings(home.filePath(QStringLiteral("nimbal.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Main]\nAutoUpdate=0\n");
    settings.close();
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Sounds")));
    QFile sound(home.filePath(QStringLiteral("Sounds/ding.wav")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write(SilentWave());
    sound.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    TWindowedCopy qwx(home.path(), environment);
    ASSERT_TRUE(qwx.Start({QStringLiteral("irc://127.0.0.1:%1/room").arg(server.Port())}));
    TRawIrcPeer bob;
    ASSERT_TRUE(bob.Register("127.0.0.1", server.Port(), "bob", "Bob"));
    bob.Send("JOIN #room\r\n");
    // qwx's join, or qwx among the names when it was first.
    ASSERT_TRUE(bob.WaitFor("qwx", 60000));

    const qint64 pid = qwx.Process().processId();
    const QByteArray atStart = MappedFiles(pid);
    ASSERT_TRUE(atStart.contains("libQt6Widgets")) << "not the program with windows";
    // Nor the spell checker, loaded when the input line first checks a word, nor printing, nor
    // the TLS library on a plain connection.
    for (const char* library : {"libnimbal_media", "libQt6Multimedia", "libavcodec", "libpulse", "libenchant",
                                "libnimbal_print", "libQt6PrintSupport", "libcups", "libssl", "libcrypto.so",
                                "libqopensslbackend"})
        EXPECT_FALSE(atStart.contains(library)) << library << " is mapped at start";

    bob.Send("PRIVMSG #room :\x01SOUND ding.wav listen\x01\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray now = MappedFiles(pid);
            return now.contains("libnimbal_media") && now.contains("libQt6Multimedia");
        },
        60000));
}
