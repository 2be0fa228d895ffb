#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "support/TempHome.h"
#include "text/MessageFormats.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process (where limits and a lesser user cannot leak into other tests)
// and returns its exit code.
int InChild(const std::function<int()>& body, bool asNobody = false)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Root reads every file: the check needs someone the file's permissions apply to.
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

void LimitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

TEST(StoredFiles, KeysBeginningWithAHashReadBackAndAreNotDuplicated)
{
    TTempHome home;
    home.Write("c.ini", "; comment\n[Channels]\n#chan=1\n");
    EXPECT_EQ(IniRead("c.ini", "Channels", "#chan", ""), "1");
    ASSERT_TRUE(IniWrite("c.ini", "Channels", "#chan", "2"));
    ASSERT_TRUE(IniWrite("c.ini", "Channels", "#chan", "3"));
    EXPECT_EQ(home.Read("c.ini"), "; comment\n[Channels]\n#chan=3\n");
}

// A full disk (here: a file-size limit) makes writes fail after they were buffered: the old
// file stays whole whatever the size of the new one.
TEST(StoredFiles, AFullDiskNeverReplacesAFileWithALesserOne)
{
    const std::string old = "[Main]\nNick1=zed\nNick2=zed_\nQuitMsg=see you\n";
    struct TCase
    {
        rlim_t Limit;
        size_t Extra; // bytes added to the file
    } cases[] = {{0, 0}, {0, 3}, {rlim_t(old.size() / 2), 5000}, {rlim_t(old.size() + 10), 100000}};
    for (const TCase& c : cases) {
        TTempHome home;
        home.Write("a.ini", old);
        const std::string file = home.File("a.ini");
        const int ini = InChild([&] {
            LimitFileSize(c.Limit);
            TIniFile model(file);
            if (!model.Load())
                return 2;
            model.WriteString("Main", "Nick1", "amy");
            if (c.Extra)
                model.WriteString("Main", "Extra", std::string(c.Extra, 'x'));
            return model.Save() ? 1 : 0;
        });
        EXPECT_EQ(ini, 0) << c.Limit << "/" << c.Extra;
        EXPECT_EQ(home.Read("a.ini"), old) << c.Limit << "/" << c.Extra;

        home.Write("nimbal.fmt", old);
        const int formats = InChild([&] {
            LimitFileSize(c.Limit);
            return WriteFormatFile(home.File("nimbal.fmt"), {{"Join Channel", std::string(c.Extra + 1, 'j')}}) ? 1 : 0;
        });
        EXPECT_EQ(formats, 0) << c.Limit << "/" << c.Extra;
        EXPECT_EQ(home.Read("nimbal.fmt"), old) << c.Limit << "/" << c.Extra;
    }
}

// An empty model of a file that could not be read must not be saved over the real one: not
// by a direct save, not by the data folders written back at exit.
TEST(StoredFiles, AFileThatCannotBeReadIsNeverWritten)
{
    TTempHome home;
    const std::string profile = "[Main]\nNick1=zed\n[Logs]\nLogPath=/somewhere/\n";
    home.Write("default.npf", profile);
    const std::string file = home.File("default.npf");
    ::chmod(home.Path().c_str(), 0777);
    ::chmod(file.c_str(), 0222); // writable, not readable
    const int code = InChild(
        [&] {
            TIniFile model(file);
            if (model.Load() || !model.Unreadable())
                return 3; // readable after all: nothing to check
            model.WriteString("Main", "Nick1", "amy");
            if (model.Save())
                return 1;
            StoreDataFolders();
            return 0;
        },
        true);
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(home.Read("default.npf"), profile);
}

// nimbal.ini may name any file as the profile; only one that reads as a profile gets
// settings written into it, and the user is told about the others.
TEST(StoredFiles, OnlyAFileThatParsesAsAProfileIsWrittenAsOne)
{
    struct TCase
    {
        const char* Name;
        std::string Bytes;
        bool Written;
    } cases[] = {
        {"passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n", false},
        {"system.conf", "#  This file is part of the system.\n[Manager]\n#LogLevel=info\n", false},
        {"settings.conf", "[Manager]\nLogLevel=info\n", false},
        {"program", std::string("\x7f" "ELF\2\1\1\0\0\0[Main]\n", 17), false},
        {"new.npf", "", true},
        {"mine.conf", "; mine\n[Main]\nNick1=zed\n", true},
    };
    for (const TCase& c : cases) {
        TTempHome home;
        home.Write(c.Name, c.Bytes);
        home.Write("nimbal.ini", "[Main]\nProfile=" + home.File(c.Name) + "\n");
        std::vector<std::string> reports;
        SetIniErrorHandler([&](const std::string& text) { reports.push_back(text); });
        StoreDataFolders();
        SetIniErrorHandler(nullptr);
        const std::string after = home.Read(c.Name);
        if (c.Written) {
            EXPECT_NE(after.find("LogPath="), std::string::npos) << c.Name;
            EXPECT_TRUE(reports.empty()) << c.Name;
        } else {
            EXPECT_EQ(after, c.Bytes) << c.Name;
            ASSERT_EQ(reports.size(), 1u) << c.Name;
            EXPECT_NE(reports[0].find("is not a profile"), std::string::npos) << reports[0];
        }
    }
}
