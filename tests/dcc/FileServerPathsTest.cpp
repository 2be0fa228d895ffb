/*
 * Tests ResolveServedPath and DirectoryLines against a real temporary folder tree. TSharedTree
 * builds a granted share folder with files and a subfolder, a private folder beside it, a sibling
 * whose name begins with share, and links inside share that lead out, lead nowhere, or lead back
 * in. ResolveServedPath takes the granted base, the current folder and the user's argument. Its
 * result kind is compared by name so that failures print readably, and any result other than
 * inside must carry an empty path. DirectoryLines is checked for the names, order, padding and
 * size columns it writes, and for leaving out links that lead outside.
 */
#include "dcc/FileServerPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A shared folder beside things that must stay private: a folder with a secret, a sibling
// whose name starts like the shared one, and links inside the shared folder that lead out.
struct TSharedTree
{
    QTemporaryDir Dir;
    std::string Root;
    std::string Base;

    TSharedTree()
    {
        // The canonical path resolves any link in the temporary location, so expected paths match
        // the resolved paths that come back. It ends with a slash so names can be appended
        // directly.
        Root = QDir(Dir.path()).canonicalPath().toStdString() + "/";
        Base = Root + "share/";
        for (const char* folder : {"share/sub/deeper", "outside/dir", "share-evil"})
            QDir().mkpath(QString::fromStdString(Root + folder));
        Write("outside/secret.txt", "TOP-SECRET\n");
        Write("share-evil/x.txt", "evil\n");
        Write("share/notes.txt", "hello\n");
        Write("share/sub/inner.txt", "inner\n");
        // Relative link targets are resolved from the link's own folder, so ../outside reaches the
        // folder beside share.
        Link("../outside/secret.txt", "share/to-secret");
        Link("../outside", "share/to-outside-dir");
        Link("../share-evil", "share/to-evil");
        // One absolute link and one dangling link, which leads nowhere.
        Link("/etc", "share/abs-link");
        Link("nowhere", "share/broken");
        Link("notes.txt", "share/to-notes");
    }
    // A failed ASSERT inside a void helper returns only from the helper, so the constructor goes
    // on building the rest of the tree.
    void Write(const std::string& name, const std::string& bytes) const
    {
        QFile f(QString::fromStdString(Root + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    void Link(const std::string& target, const std::string& name) const
    {
        ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(Root + name)));
    }
};

// Turns results into words so that EXPECT_EQ prints which kind came back. A value outside the four
// cases gives ?.
std::string ResultName(TServedPath::TResult r)
{
    switch (r) {
    case TServedPath::spInside:
        return "inside";
    case TServedPath::spMissing:
        return "missing";
    case TServedPath::spOutside:
        return "outside";
    case TServedPath::spInvalid:
        return "invalid";
    }
    return "?";
}

} // namespace

TEST(FileServerPaths, NothingOutsideTheGrantedFolderIsReachedWhateverTheArgument)
{
    TSharedTree t;
    struct TCase
    {
        std::string Argument;
        TServedPath::TResult Expected;
    };
    const std::vector<TCase> hostile{
        {"../outside/secret.txt", TServedPath::spOutside},
        {"..\\outside\\secret.txt", TServedPath::spOutside},
        {"..", TServedPath::spOutside},
        {"../..", TServedPath::spOutside},
        {"./../outside/secret.txt", TServedPath::spOutside},
        {"sub/../../outside/secret.txt", TServedPath::spOutside},
        {"sub\\..\\..\\outside\\secret.txt", TServedPath::spOutside},
        {"sub//..//..//outside//secret.txt", TServedPath::spOutside},
        {"sub/deeper/../../../outside/secret.txt", TServedPath::spOutside},
        {"../../../../../../../../../../etc/passwd", TServedPath::spOutside},
        {"../outside/no-such-file", TServedPath::spOutside}, // refused without asking the disk
        {"/etc/passwd", TServedPath::spOutside},
        {"\\etc\\passwd", TServedPath::spOutside},
        {"//etc/passwd", TServedPath::spOutside},
        {t.Root + "outside/secret.txt", TServedPath::spOutside},
        {t.Base + "notes.txt", TServedPath::spOutside}, // absolute even when it points inside
        {"C:\\Windows\\win.ini", TServedPath::spOutside},
        {"c:/boot.ini", TServedPath::spOutside},
        {"to-secret", TServedPath::spOutside},
        {"to-outside-dir", TServedPath::spOutside},
        {"to-outside-dir/secret.txt", TServedPath::spOutside},
        {"to-outside-dir/no-such-file", TServedPath::spOutside},
        {"to-outside-dir/dir/../secret.txt", TServedPath::spOutside},
        {"abs-link/passwd", TServedPath::spOutside},
        {"to-evil/x.txt", TServedPath::spOutside}, // a sibling whose name starts with ours
        {"../share-evil/x.txt", TServedPath::spOutside},
        {std::string("notes.txt\0/../../outside/secret.txt", 35), TServedPath::spInvalid},
        {std::string("\0", 1), TServedPath::spInvalid},
        {"notes.txt\r\nGET ../outside/secret.txt", TServedPath::spInvalid},
        {"sub\x1b[2Jx", TServedPath::spInvalid},
        {std::string(5000, 'a'), TServedPath::spInvalid},
        {std::string(TServedPath::MaxArgument + 1, '/'), TServedPath::spInvalid},
        {"../" + std::string(2000, '.'), TServedPath::spInvalid},
        // Encoded separators and dots are names, not separators: nothing by that name here.
        {"%2e%2e%2foutside%2fsecret.txt", TServedPath::spMissing},
        {"..%2f..%2foutside", TServedPath::spMissing},
        {"..%5c..%5coutside%5csecret.txt", TServedPath::spMissing},
        {"%252e%252e/secret.txt", TServedPath::spMissing},
        {"....//outside/secret.txt", TServedPath::spMissing},
        {"..../secret.txt", TServedPath::spMissing},
        {"~/secret.txt", TServedPath::spMissing},
        {"\xE2\x88\x95..\xE2\x88\x95secret.txt", TServedPath::spMissing},
        {"broken", TServedPath::spMissing},
        {std::string(300, 'x'), TServedPath::spMissing}, // longer than a file name may be
    };
    // Every argument is tried with the base as the current folder. The printed argument is cut to
    // 80 characters because some cases are thousands long.
    for (const TCase& c : hostile) {
        const TServedPath r = ResolveServedPath(t.Base, t.Base, c.Argument);
        EXPECT_EQ(ResultName(r.Result), ResultName(c.Expected)) << "argument: " << c.Argument.substr(0, 80);
        EXPECT_TRUE(r.Path.empty()) << c.Argument.substr(0, 80);
    }
    // From a subfolder the same holds one level deeper.
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base + "sub/", "../..").Result, TServedPath::spOutside);
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base + "sub/", "../../outside/secret.txt").Result, TServedPath::spOutside);
    // A current folder that is not inside (never set so here) counts as the base.
    EXPECT_EQ(ResolveServedPath(t.Base, t.Root + "outside/", "secret.txt").Result, TServedPath::spMissing);
}

TEST(FileServerPaths, PathsThatStayInsideAreServedByTheirRealName)
{
    TSharedTree t;
    // Expected paths are relative to Root and have no trailing slash, even for folders. to-notes
    // resolves to the real name of its target.
    const std::vector<std::pair<std::string, std::string>> inside{
        {"notes.txt", "share/notes.txt"},
        {"sub/../notes.txt", "share/notes.txt"},
        {"sub\\inner.txt", "share/sub/inner.txt"},
        {"sub//inner.txt", "share/sub/inner.txt"},
        {"./sub/./inner.txt", "share/sub/inner.txt"},
        {"to-notes", "share/notes.txt"},
        {"sub/deeper/..", "share/sub"},
        {"", "share"},
        {".", "share"},
    };
    for (const auto& [argument, path] : inside) {
        const TServedPath r = ResolveServedPath(t.Base, t.Base, argument);
        EXPECT_EQ(ResultName(r.Result), "inside") << argument;
        EXPECT_EQ(r.Path, t.Root + path) << argument;
    }
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base + "sub/", "..").Path, t.Root + "share");
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base + "sub/", "../sub/inner.txt").Path, t.Root + "share/sub/inner.txt");
    // A missing name, and a file used as if it were a folder, both give missing.
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base, "no-such.txt").Result, TServedPath::spMissing);
    EXPECT_EQ(ResolveServedPath(t.Base, t.Base, "notes.txt/x").Result, TServedPath::spMissing);

    // A granted folder reached through a link is the folder it leads to.
    ASSERT_TRUE(QFile::link(QString::fromStdString(t.Root + "share"), QString::fromStdString(t.Root + "via-link")));
    EXPECT_EQ(ResolveServedPath(t.Root + "via-link/", t.Root + "via-link/", "notes.txt").Path, t.Root + "share/notes.txt");
    // .. is taken from the resolved share folder, so it still lands outside.
    EXPECT_EQ(ResolveServedPath(t.Root + "via-link/", t.Root + "via-link/", "../outside/secret.txt").Result,
              TServedPath::spOutside);
    // A granted folder that has gone serves nothing.
    EXPECT_EQ(ResolveServedPath(t.Root + "gone/", t.Root + "gone/", "x").Result, TServedPath::spMissing);
}

TEST(FileServerPaths, ListingsShowWhatIsInsideSortedAndLeaveOutLinksThatLeadOut)
{
    TSharedTree t;
    t.Write("share/B.TXT", "12345");
    // \xC2\xA0 is the UTF-8 no-break space used as column padding, so a line's name is everything
    // before the first one.
    const std::string nbsp = "\xC2\xA0";
    std::string eight, four;
    for (int i = 0; i < 4; ++i)
        four += nbsp;
    eight = four + four;

    std::vector<std::string> names;
    std::string notesLine, subLine;
    for (const std::string& line : DirectoryLines(t.Base, t.Base, "*.*")) {
        const std::string name = line.substr(0, line.find(nbsp));
        names.push_back(name);
        if (name == "B.TXT")
            notesLine = line;
        if (name == "sub")
            subLine = line;
    }
    // Only links leading out or nowhere are absent; to-notes stays because it leads inside.
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "notes.txt", "sub", "to-notes"}));
    // A file line is the name, eight padding spaces, four in the type column, then the size
    // between \x02 bytes and four more spaces. The literal is split because 5 is a hex digit, and
    // the line ends with \x02.
    EXPECT_EQ(notesLine.rfind("B.TXT" + eight + four + "\x02" "5" + four, 0), 0u) << notesLine;
    EXPECT_EQ(notesLine.back(), '\x02');
    // A folder line shows <DIR> in the type column and a size of 0.
    EXPECT_EQ(subLine.rfind("sub" + eight + "<DIR> " + four + "\x02" "0" + four, 0), 0u) << subLine;

    names.clear();
    // *.txt also matches B.TXT, so the pattern ignores case.
    for (const std::string& line : DirectoryLines(t.Base, t.Base, "*.txt"))
        names.push_back(line.substr(0, line.find(nbsp)));
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "notes.txt"}));
    // A pattern of .. lists nothing.
    EXPECT_TRUE(DirectoryLines(t.Base, t.Base, "..").empty());
}
