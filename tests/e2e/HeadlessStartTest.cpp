/*
 * Runs the binary directly with QProcess to check start-up. A headless start into a fresh home,
 * followed by SIGTERM, must exit normally with code 0 and leave the data folders and a profile
 * that refers to them. A separate run with --version must print a version banner and exit with
 * code 0.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

TEST(Headless, StartsStopsOnSigtermAndStoresTheDataFolders)
{
    QTemporaryDir dir;
    // The home is a subfolder that does not exist yet, so every folder found there afterwards was
    // made by the program.
    const QString home = dir.path() + QStringLiteral("/home");
    QProcess nimbal;
    nimbal.start(QStringLiteral(NIMBAL_BINARY), {QStringLiteral("--headless"), QStringLiteral("--home"), home});
    ASSERT_TRUE(nimbal.waitForStarted(30000));
    // The plug-in folder is the last thing start-up creates.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(home + QStringLiteral("/Plugins")).exists(); }, 30000));
    nimbal.terminate(); // SIGTERM
    ASSERT_TRUE(nimbal.waitForFinished(30000));
    EXPECT_EQ(nimbal.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(nimbal.exitCode(), 0);
    // These folders are checked only after the program has exited.
    for (const char* folder : {"Logs", "Sounds", "Downloads", "Plugins"})
        EXPECT_TRUE(QDir(home + QLatin1Char('/') + QLatin1String(folder)).exists()) << folder;
    QFile profile(home + QStringLiteral("/default.npf"));
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    const QByteArray text = profile.readAll();
    // Only the presence of each section or key is checked, not its value.
    for (const char* key : {"[Logs]", "LogPath=", "[Media]", "SoundPath=", "[DCC]", "Folder=", "Upload="})
        EXPECT_TRUE(text.contains(key)) << key;
}

TEST(Headless, PrintsItsVersion)
{
    QProcess nimbal;
    nimbal.start(QStringLiteral(NIMBAL_BINARY), {QStringLiteral("--version")});
    ASSERT_TRUE(nimbal.waitForFinished(30000));
    EXPECT_EQ(nimbal.exitCode(), 0);
    // Only the start of the banner is checked, so any later version number passes.
    EXPECT_TRUE(nimbal.readAllStandardOutput().startsWith("Nimbal IRC 0."));
}
