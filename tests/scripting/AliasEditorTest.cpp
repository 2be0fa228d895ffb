#include "commands/Interpreter.h"
#include "scripting/AliasEditor.h"
#include "scripting/ScriptHost.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(AliasEditor, AddRenameDeleteAndSaveRewriteTheFileSortedAndRecordIt)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("Aliases.naf", "J:/join #$1\xff\r\n");
    h.Home.Write("Scripts/hello.ops", "begin\r\nend;\r\n");
    h.LogIn();
    TAliasEditor editor(h.Server);
    ASSERT_EQ(editor.Entries().size(), 1u);

    const int greet = editor.Add("greet");
    ASSERT_GE(greet, 0);
    editor.SetBody(greet, "/msg $1 hi\n/msg $1 bye");
    // An existing name: No abandons, Yes selects the entry as it is.
    dialogs.Answers = {TDialogs::mrNo, TDialogs::mrYes};
    EXPECT_EQ(editor.Add("J"), -1);
    EXPECT_EQ(editor.Add("j"), editor.IndexOf("J"));
    EXPECT_EQ(dialogs.Log.back(), "Ask: Replace alias definition... | Alias \"J\" already exists. Replace?");
    EXPECT_EQ(editor.Entries()[size_t(editor.IndexOf("J"))].Body, "/join #$1");
    EXPECT_GE(editor.AddScript(h.Home.File("Scripts/hello.ops")), 0);
    editor.Rename(editor.IndexOf("J"), "join2");
    editor.Delete(editor.IndexOf("nothing"));
    // A name the file cannot hold is refused: its first ":" would end the name.
    EXPECT_EQ(editor.Add("a:b"), -1);
    EXPECT_EQ(editor.Rename(editor.IndexOf("GREET"), "x:y"), editor.IndexOf("GREET"));

    ASSERT_TRUE(editor.SaveAs(h.Home.File("mine.naf")));
    EXPECT_EQ(h.Home.Read("mine.naf"), "[HELLO]:begin\xff" "end;\xff\r\n"
                                       "GREET:/msg $1 hi\xff/msg $1 bye\xff\r\n"
                                       "JOIN2:/join #$1\xff\r\n");
    EXPECT_EQ(IniRead(h.Server->Profile, "Aliases", "AliasFile", ""), h.Home.File("mine.naf"));
    // The interpreter uses the new file at once.
    h.Server->Interpreter->ExecuteLine("", "/join2 x", false);
    EXPECT_TRUE(h.WaitSent("join #$1"));
    // Loading another file lists it; a file that is not there changes nothing.
    EXPECT_FALSE(editor.Load(h.Home.File("missing.naf")));
    EXPECT_EQ(editor.Entries().size(), 3u);
    ASSERT_TRUE(editor.Load(h.Home.File("Aliases.naf")));
    EXPECT_EQ(editor.Entries().size(), 1u);
    EXPECT_EQ(IniRead(h.Server->Profile, "Aliases", "AliasFile", ""), h.Home.File("Aliases.naf"));
}

TEST(AliasEditor, StoredScriptsAreCheckedSavedRunAndTheirCompiledCopyClearedOnSave)
{
    TSessionHarness h;
    TScriptedDialogs dialogs;
    h.Home.Write("Aliases.naf", "[SUM]:var a: String;\xff" "begin\xff  a := $1 + $2;\xff  Print(a);\xff"
                                "end.\xff\r\n[BAD]:begin\xff  a := ;\xff" "end.\xff\r\n");
    h.LogIn();
    TAliasEditor editor(h.Server);
    const int sum = editor.IndexOf("[SUM]");
    const int bad = editor.IndexOf("[BAD]");
    EXPECT_EQ(editor.PrintHeading(sum), "Script: [SUM]");

    // $1 and $2 take the numbered arguments, so the check compiles the script as a call would.
    EXPECT_FALSE(editor.CheckScript(sum).has_value());
    const std::optional<EScriptError> error = editor.CheckScript(bad);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Line, 2);

    ASSERT_TRUE(editor.SaveScript(sum, h.Home.File("sum.ops")));
    EXPECT_EQ(h.Home.Read("sum.ops"), "var a: String;\r\nbegin\r\n  a := $1 + $2;\r\n  Print(a);\r\n"
                                              "end.\r\n");

    editor.RunScript(sum, "2 3");
    TScriptHost* host = TScriptHost::Of(h.Server);
    EXPECT_TRUE(host->IsCached("[SUM]"));
    const auto shown = h.ShownTexts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "23"), shown.end());

    // Saving a changed script drops its compiled copy so the next run uses the new text.
    editor.SetBody(sum, "begin\nend.");
    ASSERT_TRUE(editor.Save());
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Script [SUM] cleared from cache"));
    EXPECT_FALSE(host->IsCached("[SUM]"));
}
