/*
 * Checks how names offered by peers become local file names. CleanOfferedName strips paths,
 * control and reserved characters, reserved device names and excess length, and IsInsideFolder
 * confirms that the result stays directly in the download folder. The shared kHostileNames table
 * drives both the direct checks and a logged-in session that receives each name as an
 * auto-accepted offer. After those offers, every entry's FilePath must lie in the folder returned
 * by GetPath. A last case shows that a clashing name gets a numbered suffix instead of replacing
 * the existing file.
 */
#include "dcc/DCCManager.h"
#include "dcc/DownloadName.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TName
{
    std::string Offered;
    std::string Saved;
};

// Each pair is an offered name and the exact name it must be saved as. The empty, blank and
// dot-only names all fall back to the same default.
const std::vector<TName> kHostileNames = {
    {"../../etc/passwd", "passwd"},
    {"..\\..\\Windows\\win.ini", "win.ini"},
    {"/etc/shadow", "shadow"},
    {"C:\\autoexec.bat", "autoexec.bat"},
    {"..", "file"},
    {".", "file"},
    {"", "file"},
    {"   ", "file"},
    {"...", "file"},
    {".hidden", "hidden"},
    {"trailing. . ", "trailing"},
    {"CON", "_CON"},
    {"nul.txt", "_nul.txt"},
    {"com1.log", "_com1.log"},
    {"lpt9", "_lpt9"},
    {"a\x01" "b\x7F" "c\nd\re\tf.txt", "abcdef.txt"},
    {"what?<is>|this*.txt", "what__is__this_.txt"},
    {"dir/sub/../x.bin", "x.bin"},
    {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
};

} // namespace

TEST(OfferNames, HostileNamesAreCleanedAndStayInsideTheDownloadFolder)
{
    TTempHome home;
    const std::string folder = home.Path() + "Downloads/";
    QDir().mkpath(QString::fromStdString(folder));
    for (const TName& n : kHostileNames) {
        const std::string saved = CleanOfferedName(n.Offered);
        EXPECT_EQ(saved, n.Saved) << n.Offered;
        EXPECT_TRUE(IsInsideFolder(folder, folder + saved)) << n.Offered;
    }
    // The checker itself sees through what a path says.
    EXPECT_FALSE(IsInsideFolder(folder, folder + "../x"));
    // A file in a subfolder is rejected too, so the check accepts only direct children of the
    // folder.
    EXPECT_FALSE(IsInsideFolder(folder, folder + "sub/x"));
    EXPECT_FALSE(IsInsideFolder(folder, "/etc/passwd"));
}

TEST(OfferNames, LongNamesAreCutKeepingTheExtensionAndWholeCharacters)
{
    // 10004 bytes in all, so the cut must drop most of the stem and still end in the four-byte
    // extension.
    const std::string longName = std::string(10000, 'a') + ".txt";
    const std::string saved = CleanOfferedName(longName);
    EXPECT_LE(saved.size(), MaxNameBytes);
    EXPECT_EQ(saved.substr(saved.size() - 4), ".txt");
    std::string utf8;
    // 3000 two-byte sequences make 6000 bytes; an even length after the cut shows that no sequence
    // was split.
    for (int i = 0; i < 3000; ++i)
        utf8 += "\xC3\xA9";
    const std::string cut = CleanOfferedName(utf8);
    EXPECT_LE(cut.size(), MaxNameBytes);
    EXPECT_EQ(cut.size() % 2, 0u); // never half a character
}

TEST(OfferNames, AutoAcceptedOffersLandInTheDownloadFolderWhateverTheyAreCalled)
{
    TSessionHarness h("[DCC]\nAutoAcceptFile=1\n[Flood]\nCTCPFloodEnable=0\n");
    TDCCManager manager;
    h.LogIn();
    int n = 0;
    for (const TName& name : kHostileNames) {
        std::string offered = name.Offered;
        // Quoting keeps a blank or empty name as a single field of the DCC SEND line.
        if (offered.find(' ') != std::string::npos || offered.empty())
            offered = "\"" + offered + "\"";
        // Names with control bytes cannot travel inside a line; they are tested above.
        if (offered.find_first_of("\r\n\x01") != std::string::npos)
            continue;
        h.Recv(":evil" + std::to_string(n++) + "!e@host PRIVMSG me :\x01" "DCC SEND " + offered + " 2130706433 9 100\x01");
    }
    ASSERT_FALSE(manager.Entries().empty());
    const std::string folder = GetPath();
    for (const auto& e : manager.Entries())
        EXPECT_TRUE(IsInsideFolder(folder, e->FilePath)) << e->FilePath;
    // Nothing was created outside it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.Home.Path() + "passwd")));
}

TEST(OfferNames, AnExistingFileIsNeverOverwritten)
{
    TSessionHarness h("[DCC]\nAutoAcceptFile=1\n");
    TDCCManager manager;
    h.LogIn();
    const std::string folder = GetPath();
    QDir().mkpath(QString::fromStdString(folder));
    h.Home.Write("Downloads/song.mp3", "precious");
    h.Recv(":zed!z@host PRIVMSG me :\x01" "DCC SEND song.mp3 2130706433 9 5\x01");
    ASSERT_EQ(manager.Entries().size(), 1u);
    // The clash is resolved by inserting " (2)" before the extension, and the old file keeps its
    // contents.
    EXPECT_EQ(manager.Entries()[0]->FilePath, folder + "song (2).mp3");
    EXPECT_EQ(h.Home.Read("Downloads/song.mp3"), "precious");
}
