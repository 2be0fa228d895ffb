/*
 * Tests the INI layer at two levels: TIniFile parsed from and written back to bytes in memory, and
 * the file helpers (IniRead, IniWrite, IniLoad, IniSave, IniErase) that resolve bare names against
 * the temporary program folder TTempHome sets up. The in-memory tests pin down case-insensitive
 * names, value conventions, Count-keyed lists, byte-exact write-back and tolerance of damaged
 * input. The file tests cover reads after outside changes and error reports through
 * SetIniErrorHandler. The last tests check XorCrypt and the StoredPassword/PasswordOfStored pair
 * through a real profile file.
 */
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A literal with its embedded NUL bytes.
template <size_t N> std::string Bytes(const char (&s)[N])
{
    // N counts the literal's terminating NUL, so N - 1 drops only that one and keeps every
    // embedded NUL; Bytes("a\0b") is three bytes long.
    return std::string(s, N - 1);
}

TIniFile Parse(std::string_view bytes)
{
    TIniFile ini;
    // Loads straight from memory, so these tests touch no file.
    ini.LoadFromBytes(bytes);
    return ini;
}

} // namespace

TEST(IniFile, NamesCompareWithoutCaseAndValuesFollowTheConventions)
{
    TIniFile ini = Parse("[Main]\r\nNick1 = zed \r\nFlag=7\r\nOff=0\r\nBad=12abc\r\nHex=$1F\r\n"
                         "[Colors]\nclOutputBg=-2147483643\n");
    EXPECT_EQ(ini.ReadString("MAIN", "nick1", "x"), "zed");
    EXPECT_TRUE(ini.ReadBool("main", "FLAG", false));  // any non-zero integer is true
    EXPECT_FALSE(ini.ReadBool("main", "Off", true));
    EXPECT_EQ(ini.ReadInteger("Main", "Bad", 42), 42); // unparsable: the caller's default
    // The $ prefix reads as hex: $1F is 31.
    EXPECT_EQ(ini.ReadInteger("Main", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Main", "Missing", -3), -3);
    // The stored decimal is taken as 32 bits: -2147483643 plus 2^32 is 2147483653, which is
    // 0x80000005.
    EXPECT_EQ(ini.ReadColour("colors", "CLOUTPUTBG", 0), 0x80000005u);
    ini.WriteBool("Main", "Flag", false);
    // WriteBool stores false as the text 0, the same integer form ReadBool reads.
    EXPECT_EQ(ini.ReadString("Main", "Flag", ""), "0");
}

TEST(IniFile, CountListsStopAtCountAndKeepStaleKeysOnShorterWrites)
{
    TIniFile ini = Parse("[Ignore]\nCount=2\n1=a!*@*\n2=*!*@b\n3=stale\n");
    // Count=2 limits the list, so key 3 is never returned.
    EXPECT_EQ(ini.ReadList("Ignore"), (std::vector<std::string>{"a!*@*", "*!*@b"}));
    ini.WriteList("Ignore", "", {"only"});
    EXPECT_EQ(ini.ReadList("Ignore"), (std::vector<std::string>{"only"}));
    EXPECT_EQ(ini.ReadString("Ignore", "2", ""), "*!*@b"); // keys past the new count stay as they were
    ini.WriteList("Main", "Nick", {"one", "two"});
    // A non-empty prefix names both the count key and the items: prefix Nick gives NickCount,
    // Nick1 and Nick2.
    EXPECT_EQ(ini.ReadInteger("Main", "NickCount", 0), 2);
    EXPECT_EQ(ini.ReadString("Main", "Nick2", ""), "two");
}

TEST(IniFile, WritingBackKeepsCommentsUnknownKeysAndOrder)
{
    const std::string original = "; my settings\n[Main]\n# hand note\nNick1 = zed\nUnknownKey=kept\n\n"
                                 "[Other]\nweird line without equals\nA=1\n";
    TIniFile ini = Parse(original);
    // With nothing changed, ToBytes reproduces the loaded text byte for byte, including comments
    // and the line without an equals sign.
    EXPECT_EQ(ini.ToBytes(), original);
    ini.WriteString("main", "NICK1", "amy");
    ini.WriteString("Main", "New", "v");
    ini.WriteString("Added", "K", "v");
    // An existing key is rewritten in place without the spaces around '=', a new key goes after
    // the section's last key but before its trailing blank line, and a new section is appended at
    // the end.
    EXPECT_EQ(ini.ToBytes(), "; my settings\n[Main]\n# hand note\nNick1=amy\nUnknownKey=kept\nNew=v\n\n"
                             "[Other]\nweird line without equals\nA=1\n[Added]\nK=v\n");
    ini.DeleteKey("other", "a");
    ini.EraseSection("ADDED");
    // Deleting the last key of [Other] keeps its unparsable line, and erasing [Added] drops its
    // header and its key.
    EXPECT_EQ(ini.ToBytes(), "; my settings\n[Main]\n# hand note\nNick1=amy\nUnknownKey=kept\nNew=v\n\n"
                             "[Other]\nweird line without equals\n");
}

TEST(IniFile, DamagedContentLoadsWithoutLosingWhatCanBeRead)
{
    // 1 << 20 is 1048576 bytes, a line far longer than any real setting.
    const std::string megaLine(1 << 20, 'x');
    struct TCase
    {
        const char* Name;
        std::string Bytes;
        std::string Expected; // [Main] Key, "" when it must fall back to the default
    } cases[] = {
        {"binary garbage", Bytes("\xff\xfe\x00\x01[\x80]\n\x00\x00=\x00\n[Main]\nKey=ok\n"), "ok"},
        {"NUL inside a value", Bytes("[Main]\nKey=a\0b\n"), Bytes("a\0b")},
        {"missing equals", "[Main]\nKey\nKey2 value\n", ""},
        {"duplicate keys: first wins", "[Main]\nKey=first\nkey=second\n", "first"},
        {"megabyte line", "[Main]\n" + megaLine + "\nKey=ok\n", "ok"},
        {"megabyte value", "[Main]\nKey=" + megaLine + "\n", megaLine},
        {"header never closed", "[Main\nKey=lost\n[Main]\nKey=ok\n", "ok"},
        {"no final newline", "[Main]\nKey=ok", "ok"},
        {"huge count", "[Main]\nKey=\nCount=2000000000\n", ""},
    };
    // Each case is loaded, read, written back and loaded again, so damaged input must not change
    // what a save preserves.
    for (const TCase& c : cases) {
        TIniFile ini = Parse(c.Bytes);
        EXPECT_EQ(ini.ReadString("Main", "Key", ""), c.Expected) << c.Name;
        // Even where Count claims 2000000000 entries, the list read stays at or under 10010 items.
        EXPECT_LE(ini.ReadList("Main").size(), 10010u) << c.Name;
        TIniFile again = Parse(ini.ToBytes()); // what we write back reads the same
        EXPECT_EQ(again.ReadString("Main", "Key", ""), c.Expected) << c.Name;
    }
}

TEST(IniFile, LineBreaksInAValueCannotInjectKeys)
{
    TIniFile ini;
    // A value holding CR and LF, written through the API rather than parsed.
    ini.WriteString("Main", "QuitMsg", "bye\r\n[Evil]\nKey=1");
    TIniFile again = Parse(ini.ToBytes());
    EXPECT_FALSE(again.SectionExists("Evil"));
    // Each line-break character becomes one space, so the \r\n after bye gives two spaces.
    EXPECT_EQ(again.ReadString("Main", "QuitMsg", ""), "bye  [Evil] Key=1");
}

TEST(IniOperations, BareNamesLiveInTheProgramFolderExceptForListLoads)
{
    TTempHome home;
    home.Write("test.ini", "[S]\nK=home\nCount=1\n1=home\n");
    // A bare name reads the file in the temporary home folder.
    EXPECT_EQ(IniRead("test.ini", "S", "K", "none"), "home");

    // IniLoad takes the name as it is: relative to the current folder.
    QTemporaryDir cwd;
    const QString old = QDir::currentPath();
    // Switching to an empty folder shows IniLoad looks in the current folder: test.ini is not
    // there and the list that held x comes back empty.
    QDir::setCurrent(cwd.path());
    std::vector<std::string> list{"x"};
    IniLoad(list, "test.ini", "S", "");
    EXPECT_TRUE(list.empty());
    // The current folder is restored before anything else depends on it.
    QDir::setCurrent(old);
    IniLoad(list, home.File("test.ini"), "S", "");
    EXPECT_EQ(list, std::vector<std::string>{"home"});

    // Section and key match without case, so reading S/K afterwards sees the value written as s/k.
    EXPECT_TRUE(IniWrite("test.ini", "s", "k", "changed"));
    EXPECT_EQ(IniRead(home.File("test.ini"), "S", "K", ""), "changed");
    EXPECT_TRUE(IniSave({"a", "b"}, home.File("list.ini"), "L", "p"));
    // IniSave writes the count under the prefix followed by Count: prefix p gives pCount, here 2.
    EXPECT_EQ(IniRead("list.ini", "L", "pCount", ""), "2");
}

TEST(IniOperations, EraseKeyOrSectionAndAlwaysSave)
{
    TTempHome home;
    home.Write("e.ini", "[A]\nK=1\nL=2\n[B]\nM=3\n");
    // Erasing one key leaves the rest of its section and the other sections untouched.
    EXPECT_TRUE(IniErase("e.ini", "a", "k"));
    EXPECT_EQ(home.Read("e.ini"), "[A]\nL=2\n[B]\nM=3\n");
    // An empty key name erases the whole section, header included.
    EXPECT_TRUE(IniErase("e.ini", "B", ""));
    EXPECT_EQ(home.Read("e.ini"), "[A]\nL=2\n");
    // An unknown section changes nothing but the file is still written (and so created).
    EXPECT_TRUE(IniErase("new.ini", "Nowhere", ""));
    EXPECT_TRUE(home.Exists("new.ini"));
}

TEST(IniOperations, ReadsSeeChangesMadeOnDiskByOthers)
{
    TTempHome home;
    home.Write("c.ini", "[S]\nK=one\n");
    EXPECT_EQ(IniRead("c.ini", "S", "K", ""), "one");
    home.Write("c.ini", "[S]\nK=second value\n");
    // The second read must return the new text, so a read does not serve the value seen by the
    // first.
    EXPECT_EQ(IniRead("c.ini", "S", "K", ""), "second value");
}

TEST(IniOperations, AFailedWriteIsReportedOnceAndReadsFallBackToDefaults)
{
    TTempHome home;
    std::vector<std::string> reports;
    SetIniErrorHandler([&](const std::string& text) { reports.push_back(text); });
    // A folder where the file should be makes both reading and writing fail.
    QDir().mkpath(QString::fromStdString(home.File("folder.ini")));

    EXPECT_EQ(IniRead("folder.ini", "S", "K", "default"), "default");
    EXPECT_FALSE(IniWrite("folder.ini", "S", "K", "v"));
    EXPECT_FALSE(IniWrite("folder.ini", "S", "K2", "v"));
    // Two failed writes to the same file produce a single report, and it names the file.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("folder.ini"), std::string::npos);

    // Writing under a path whose parent is a file fails too, with its own report.
    home.Write("plain", "x");
    EXPECT_FALSE(IniWrite(home.File("plain/sub.ini"), "S", "K", "v"));
    EXPECT_EQ(reports.size(), 2u);
    // The failed write leaves the plain file as it was.
    EXPECT_EQ(home.Read("plain"), "x");
    // Clearing the handler stops later reports from reaching this test's vector after it is gone.
    SetIniErrorHandler(nullptr);
}

TEST(XorCrypt, ScramblesByPositionAndIsItsOwnInverse)
{
    EXPECT_EQ(XorCrypt("abc"), std::string("\x60\x60\x60"));
    const std::string secret = Bytes("p\xe4ss w\0rd") + std::string(300, 'z');
    // The input holds a NUL and a high byte and runs past 300 bytes, so applying XorCrypt twice
    // must restore every position.
    EXPECT_EQ(XorCrypt(XorCrypt(secret)), secret);
}

// Every password comes back from the profile file as it was typed; one whose scramble a profile
// line keeps is stored as before (files written earlier, and by other tools, stay readable).
TEST(StoredPassword, EveryPasswordSurvivesTheProfileFile)
{
    TTempHome home;
    const std::string passwords[] = {
        "sesame", "", "!bang first", "ends with a space ", std::string(31, 'a') + "*starred after 32",
        std::string(31, 'a') + " NUL at 32", Bytes("p\xe4ss"), "~tilde",
    };
    for (const std::string& password : passwords) {
        // Each password goes through a real file write and read, so a stored form a profile line
        // cannot hold would show up here.
        ASSERT_TRUE(IniWrite("pw.ini", "Main", "Pass", StoredPassword(password)));
        EXPECT_EQ(PasswordOfStored(IniRead("pw.ini", "Main", "Pass", "")), password) << password;
    }
    // A plain password is stored as its XorCrypt scramble, so files holding that form still
    // decode.
    EXPECT_EQ(StoredPassword("sesame"), XorCrypt("sesame"));
    EXPECT_EQ(PasswordOfStored(XorCrypt("sesame")), "sesame");
}
