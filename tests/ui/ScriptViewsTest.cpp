/*
 * Tests the script editor and TScriptWindowView, which builds Qt widgets for a tree of
 * TScriptControl models. Each view test builds a window control with children, sets fields or
 * numbered attributes, creates the view, then reads widget text, geometry, palette or pixels back,
 * or works the widgets and checks the model. The view keeps following its models after it is
 * shown: changes reach the widgets, new children get widgets, deleted ones lose them, and clicks
 * go back through a control's CallHandler. The editor tests check, save and run script text in the
 * harness's server window. The screenshot tests only save PNG files when the folder variable is
 * set.
 */
#include "app/MainForm.h"
#include "platform/Platform.h"
#include "scripting/ScriptForms.h"
#include "session/ServerForm.h"
#include "support/Pixels.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "support/TempHome.h"
#include "ui/dialogs/ScriptEditor.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ScriptWindowView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(ScriptEditor, CheckMarksTheLineOfTheError)
{
    TTempHome home;
    TScriptEditor editor;
    // The error sits on the third line, "i := ;".
    editor.Editor()->setPlainText(QStringLiteral("begin\n  Print('a');\n  i := ;\nend."));
    EXPECT_FALSE(editor.Check());
    EXPECT_EQ(editor.MarkedLine(), 3);
    EXPECT_EQ(editor.Editor()->extraSelections().size(), 1);
    // MarkedLine counts from 1 while blockNumber counts from 0, so 3 and 2 name the same line and
    // the cursor was moved onto it.
    EXPECT_EQ(editor.Editor()->textCursor().blockNumber(), 2);
    EXPECT_TRUE(editor.StatusLabel()->text().startsWith(QStringLiteral("Line 3, position"))) << editor.StatusLabel()->text().toStdString();

    // Typing clears the mark; a correct text has none.
    editor.Editor()->setPlainText(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\nend."));
    EXPECT_EQ(editor.MarkedLine(), 0);
    EXPECT_TRUE(editor.Check());
    EXPECT_TRUE(editor.Editor()->extraSelections().isEmpty());

    // Saving writes the file whole.
    editor.SetFileName(QString::fromStdString(home.File("Scripts/ok.ops")));
    // The Scripts folder is made before Save, which writes into it.
    QDir().mkpath(QString::fromStdString(home.File("Scripts")));
    EXPECT_TRUE(editor.Save());
    // The text is written byte for byte, with no line end added after "end.".
    EXPECT_EQ(home.Read("Scripts/ok.ops"), "var i: Integer;\nbegin\n  i := 1;\nend.");
}

TEST(ScriptWindowView, WidgetsFollowTheirModelsAndHandBackClicks)
{
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Caption = "Tools";
    window.Width = 300;
    window.Height = 200;
    // A child is added by passing its parent to the constructor; this one exists before the view,
    // which builds its widget at creation.
    auto* button = new TScriptControl(TScriptControl::gkButton, &window, nullptr);
    button->Caption = "Go";
    button->Width = 60;
    button->Height = 20;
    TScriptWindowView view(&window);
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Tools"));

    auto* pushButton = qobject_cast<QPushButton*>(view.WidgetOf(button));
    ASSERT_NE(pushButton, nullptr);
    EXPECT_EQ(pushButton->text(), QStringLiteral("Go"));
    // SetCaption reaches the shown widget at once, while the earlier plain assignments happened
    // before the view existed.
    button->SetCaption("Stop");
    EXPECT_EQ(pushButton->text(), QStringLiteral("Stop"));
    // Setting attribute 6 to 0 disables the button.
    button->SetAttribute(6, 0);
    EXPECT_FALSE(pushButton->isEnabled());

    // A control made after the window was shown gets its widget too.
    auto* list = new TScriptControl(TScriptControl::gkListBox, &window, nullptr);
    list->SetItems({"a", "b"});
    auto* listWidget = qobject_cast<QListWidget*>(view.WidgetOf(list));
    ASSERT_NE(listWidget, nullptr);
    EXPECT_EQ(listWidget->count(), 2);
    // Selection follows the list widget's current row; row 1 gives 1.
    listWidget->setCurrentRow(1);
    EXPECT_EQ(list->Selection, 1);

    auto* check = new TScriptControl(TScriptControl::gkCheckBox, &window, nullptr);
    auto* checkBox = qobject_cast<QCheckBox*>(view.WidgetOf(check));
    ASSERT_NE(checkBox, nullptr);
    checkBox->setChecked(true);
    // Checking the box sets attribute 8 of its control to 1.
    EXPECT_EQ(check->Attribute(8), 1);

    // The model going takes its widget with it.
    delete list;
    EXPECT_EQ(view.WidgetOf(list), nullptr);
}

namespace {

// A control on parent with its place, caption and attributes (number, value).
TScriptControl* AddControl(TScriptControl& parent, TScriptControl::TKind kind, int left, int top, int width, int height,
                           const std::string& caption = "", std::initializer_list<std::pair<int, int64_t>> attributes = {})
{
    // Fields are assigned directly here, which tells no view, so Changed is emitted once at the
    // end to let a view already shown catch up; attributes go through SetAttribute.
    auto* c = new TScriptControl(kind, &parent, nullptr);
    c->Left = left;
    c->Top = top;
    c->Width = width;
    c->Height = height;
    c->Caption = caption;
    for (const auto& [attribute, value] : attributes)
        c->SetAttribute(attribute, value);
    Q_EMIT c->Changed();
    return c;
}

} // namespace

// Placement keeps following the window's size; colours, alignment and borders show on the
// widgets; Enter and Escape click the default and the cancel button.
TEST(ScriptWindowView, AttributesPlaceColourAlignAndFrameTheWidgets)
{
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Width = 300;
    window.Height = 200;
    using K = TScriptControl::TKind;
    // The expected rectangles below show attribute 3 docking: 1 along the top, 2 along the bottom,
    // 3 at the left and 5 filling the rest, with the given left and top ignored; only the height
    // of top and bottom controls and the width of left ones are kept.
    TScriptControl* top = AddControl(window, K::gkPanel, 5, 5, 10, 30, "Top", {{3, 1}, {1, 0x0000FF}, {4, 1}});
    // Attribute 9 makes this the default button, and attribute 10 below makes Cancel the cancel
    // button, reached by Enter and Escape at the end.
    TScriptControl* bottom = AddControl(window, K::gkButton, 0, 0, 10, 26, "OK", {{3, 2}, {9, 1}});
    TScriptControl* left = AddControl(window, K::gkListBox, 0, 0, 80, 10, "", {{3, 3}});
    TScriptControl* fill = AddControl(window, K::gkMemo, 0, 0, 10, 10, "", {{3, 5}, {5, 0}});
    TScriptControl* edit = AddControl(window, K::gkEdit, 200, 40, 60, 22, "", {{5, 0}});
    TScriptControl* cancel = AddControl(window, K::gkButton, 200, 80, 60, 22, "Cancel", {{10, 1}});
    QTemporaryDir folder;
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("p.png"))));
    TScriptControl* image = AddControl(window, K::gkImage, 200, 110, 90, 50);
    image->Picture = folder.filePath(QStringLiteral("p.png")).toStdString();
    std::vector<std::string> clicked;
    // Each handler name is the button's caption, so the clicked list shows which button was
    // pressed and in what order.
    for (TScriptControl* button : {bottom, cancel}) {
        button->Handlers["ONCLICK"] = button->Caption;
        button->CallHandler = [&clicked](TScriptControl*, const std::string& routine) { clicked.push_back(routine); };
    }

    TScriptWindowView view(&window);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const struct
    {
        TScriptControl* Control;
        QRect Small, Large;
    } places[] = {{top, {0, 0, 300, 30}, {0, 0, 400, 30}},
                  {bottom, {0, 174, 300, 26}, {0, 274, 400, 26}},
                  {left, {0, 30, 80, 144}, {0, 30, 80, 244}},
                  {fill, {80, 30, 220, 144}, {80, 30, 320, 244}},
                  {edit, {200, 40, 60, 22}, {200, 40, 60, 22}}};
    for (const auto& p : places)
        EXPECT_EQ(view.WidgetOf(p.Control)->geometry(), p.Small) << p.Control->Caption;
    view.resize(400, 300);
    for (const auto& p : places)
        EXPECT_EQ(view.WidgetOf(p.Control)->geometry(), p.Large) << p.Control->Caption;
    // Hidden, it leaves its room to the others.
    top->SetAttribute(7, 0);
    EXPECT_EQ(view.WidgetOf(left)->geometry(), QRect(0, 0, 80, 274));

    auto* panel = qobject_cast<QLabel*>(view.WidgetOf(top));
    ASSERT_NE(panel, nullptr);
    // 0x0000FF gives red, so the low byte of a colour attribute is red.
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(255, 0, 0));
    // Attribute 4 = 1 on the panel gives right alignment, and the panel has a box frame while
    // attribute 5 = 0 leaves the memo and edit box without frames.
    EXPECT_TRUE(panel->alignment() & Qt::AlignRight);
    EXPECT_EQ(panel->frameShape(), QFrame::Box);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(view.WidgetOf(fill))->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(qobject_cast<QLineEdit*>(view.WidgetOf(edit))->hasFrame());

    // An image is centred and takes its picture's size, unless told otherwise.
    auto* imageLabel = qobject_cast<QLabel*>(view.WidgetOf(image));
    ASSERT_NE(imageLabel, nullptr);
    // The image takes the picture's 24x12 at its own left and top even though the control asks for
    // 90x50.
    EXPECT_EQ(imageLabel->geometry(), QRect(200, 110, 24, 12));
    EXPECT_EQ(imageLabel->alignment(), Qt::AlignCenter);
    // With attributes 5 and 4 cleared, the label takes the control's own 90x50 and aligns to the
    // top-left.
    image->SetAttribute(5, 0);
    image->SetAttribute(4, 0);
    EXPECT_EQ(imageLabel->geometry(), QRect(200, 110, 90, 50));
    EXPECT_EQ(imageLabel->alignment(), Qt::AlignLeft | Qt::AlignTop);

    QTest::keyClick(&view, Qt::Key_Escape);
    // The edit box lets Return pass on to the window, which clicks the default OK; Escape before
    // it clicked Cancel, hence that order.
    QTest::keyClick(view.WidgetOf(edit), Qt::Key_Return); // what the edit box leaves goes to the window
    EXPECT_EQ(clicked, (std::vector<std::string>{"Cancel", "OK"}));
}

// Style 1 puts a script window inside the main window; any other keeps it on top of it.
TEST(ScriptWindowView, WindowStyleMovesTheWindowIntoTheMainWindowAndOut)
{
    TSessionHarness h;
    TMainWindow main(h.Main.get());
    main.resize(800, 600);
    main.show();
    auto* window = new TScriptControl(TScriptControl::gkWindow, nullptr, nullptr);
    QPointer<TScriptControl> model(window);
    window->Caption = "Inside";
    window->Width = 200;
    window->Height = 120;
    // Attribute 11 = 1 is the style that places the window inside the main window.
    window->SetAttribute(11, 1);
    // Counted before the script window exists, so the later comparison proves its frame was
    // removed again.
    const qsizetype others = main.MdiArea()->subWindowList().size(); // the server window's
    auto* view = new TScriptWindowView(window);
    QPointer<TScriptWindowView> alive(view);
    ASSERT_NE(view->SubWindow(), nullptr);
    EXPECT_TRUE(main.MdiArea()->subWindowList().contains(view->SubWindow()));
    // At least 200, since the frame adds its border around the 200 wide contents.
    EXPECT_GE(view->SubWindow()->width(), 200);

    // Any other style takes the view out: no sub-window, a top-level window kept on top, and the
    // MDI list back to its earlier count.
    window->SetAttribute(11, 3);
    EXPECT_EQ(view->SubWindow(), nullptr);
    EXPECT_TRUE(view->isWindow());
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), others);
    // Attribute 12 = 0 drops the window border.
    window->SetAttribute(12, 0);
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    window->SetAttribute(12, 3); // a dialog: not sizeable
    EXPECT_EQ(view->minimumSize(), view->maximumSize());

    window->SetAttribute(11, 1);
    ASSERT_NE(view->SubWindow(), nullptr);
    // Closing its frame closes the script window.
    view->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(model.isNull());
    EXPECT_TRUE(alive.isNull());
}

// Cards are drawn as cards: a face in white with red or black marks, a back in blue, the
// selection outlined.
TEST(ScriptWindowView, CardsShowTheirFaceTheirBackAndTheirSelection)
{
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Width = 300;
    window.Height = 150;
    // Attribute 20 picks the card: 1 and 27 draw faces, black and red as the pixel counts show,
    // and -5 draws a back.
    TScriptControl* clubs = AddControl(window, TScriptControl::gkCard, 10, 10, 71, 96, "", {{20, 1}});
    TScriptControl* hearts = AddControl(window, TScriptControl::gkCard, 90, 10, 71, 96, "", {{20, 27}});
    TScriptControl* back = AddControl(window, TScriptControl::gkCard, 170, 10, 71, 96, "", {{20, -5}});
    TScriptWindowView view(&window);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto image = [&](TScriptControl* c) { return view.WidgetOf(c)->grab().toImage(); };
    // The inner rectangle stays 8 pixels in from each edge, away from the border and the selection
    // outline; it holds 55x80 = 4400 pixels, against which the thresholds are set.
    const QRect inside(8, 8, 55, 80);
    const QColor red(0xc0, 0x10, 0x10), blue(0x1f, 0x3f, 0x8f);
    EXPECT_GT(CountColour(image(clubs), inside, Qt::white, 30), 2000);
    EXPECT_GT(CountColour(image(clubs), inside, Qt::black, 60), 20);
    EXPECT_EQ(CountColour(image(clubs), inside, red, 60), 0);
    EXPECT_GT(CountColour(image(hearts), inside, red, 60), 20);
    EXPECT_GT(CountColour(image(back), QRect(2, 2, 67, 92), blue, 30), 100);
    // A back must not be mostly white inside like a face.
    EXPECT_EQ(CountColour(image(back), inside, Qt::white, 30) > 2000, false);

    const QColor highlight = view.WidgetOf(clubs)->palette().color(QPalette::Highlight);
    // Unselected, hardly any highlight shows; a click sets CardSelected and draws the outline,
    // lifting the count above 200.
    EXPECT_LT(CountColour(image(clubs), QRect(0, 0, 71, 96), highlight, 30), 50);
    QTest::mouseClick(view.WidgetOf(clubs), Qt::LeftButton);
    EXPECT_TRUE(clubs->CardSelected);
    EXPECT_GT(CountColour(image(clubs), QRect(0, 0, 71, 96), highlight, 30), 200);
}

// The browser gadget shows pages of our own, follows links between them, and hands web
// addresses to the user's browser.
TEST(ScriptWindowView, BrowserShowsOwnPagesAndHandsOtherAddressesOn)
{
    TTempHome home;
    TScriptedPlatform platform;
    home.Write("Scripts/page.html", "<html><body><h1>Welcome</h1><a href=\"other.html\">next</a></body></html>");
    home.Write("Scripts/other.html", "<html><body><p>Second page</p></body></html>");
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Width = 300;
    window.Height = 200;
    TScriptControl* web = AddControl(window, TScriptControl::gkWeb, 0, 0, 300, 200);
    TScriptWindowView view(&window);
    view.show();
    auto* browser = qobject_cast<QTextBrowser*>(view.WidgetOf(web));
    ASSERT_NE(browser, nullptr);
    // A plain file name is taken from the home's Scripts folder, where both pages were written.
    web->Navigate("page.html");
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Welcome"))) << browser->toPlainText().toStdString();
    // Emitting anchorClicked stands in for a click; a link to another own page loads in place and
    // nothing goes to the platform.
    Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("other.html")));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Second page"))) << browser->toPlainText().toStdString();
    EXPECT_TRUE(platform.Opened.empty());

    // A web address goes to the platform's opener and the shown page stays the same.
    Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(platform.Opened, (std::vector<std::string>{"https://example.org/"}));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Second page")));

    // When opening fails, navigating to a web address replaces the page with the NoBrowserMessage
    // text.
    platform.OpenSucceeds = false;
    web->Navigate("https://example.org/");
    EXPECT_EQ(browser->toPlainText().toStdString(), NoBrowserMessage("https://example.org/"));
}

// Not a check: pictures of the script editor with an error marked and of a script window, for
// review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot).
TEST(ScreenshotScripts, EditorWithAnErrorAndAScriptWindow)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    TScriptEditor editor;
    editor.resize(640, 360);
    editor.Editor()->setPlainText(QStringLiteral("var i, total: Integer;\nbegin\n  total := 0;\n  for i := 1 to 10 do\n"
                                                 "    total := total + i * ;\n  Print(IntToStr(total));\nend."));
    // Check runs before showing so the picture has the error on "total + i * ;" marked.
    editor.Check();
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.grab().save(dir + QStringLiteral("/script-editor.png"));

    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Caption = "Script window";
    window.Width = 320;
    window.Height = 200;
    // Unlike AddControl this emits no Changed, which is enough here because the view is only made
    // after every control is set.
    auto add = [&](TScriptControl::TKind kind, int left, int top, int width, int height, const std::string& caption) {
        auto* c = new TScriptControl(kind, &window, nullptr);
        c->Left = left;
        c->Top = top;
        c->Width = width;
        c->Height = height;
        c->Caption = caption;
        return c;
    };
    add(TScriptControl::gkLabel, 10, 10, 200, 20, "Pick a nick:");
    add(TScriptControl::gkListBox, 10, 35, 150, 110, "")->SetItems({"ann", "bob", "zed"});
    add(TScriptControl::gkCheckBox, 175, 35, 130, 22, "Say hello");
    add(TScriptControl::gkEdit, 175, 65, 130, 22, "hello there");
    add(TScriptControl::gkButton, 175, 120, 80, 26, "Send");
    TScriptWindowView view(&window);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab().save(dir + QStringLiteral("/script-window.png"));
}

// Not a check: a script window with placed, coloured controls, cards and a browser gadget,
// for review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot).
TEST(ScreenshotScripts, ScriptWindowWithAttributesCardsAndABrowser)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TTempHome home;
    home.Write("Scripts/rules.html",
               "<html><body><h2>Patience</h2><p>Build four piles from <b>ace</b> to <b>king</b>, one suit each.</p>"
               "<ul><li>Click a card to pick it.</li><li>Deal turns three more.</li></ul>"
               "<p><a href=\"https://example.org/patience\">More on the web</a></p></body></html>");
    TScriptControl window(TScriptControl::gkWindow, nullptr, nullptr);
    window.Caption = "Patience";
    window.Width = 560;
    window.Height = 300;
    using K = TScriptControl::TKind;
    // Width 0 on a top-docked panel still spans the window, since docking sets the width.
    AddControl(window, K::gkPanel, 0, 0, 0, 28, "Your hand", {{3, 1}, {1, 0x305020}, {2, 0xFFFFFF}, {5, 0}});
    TScriptControl* buttons = AddControl(window, K::gkPanel, 0, 0, 0, 36, "", {{3, 2}});
    TScriptControl* rules = AddControl(window, K::gkWeb, 0, 0, 220, 0, "", {{3, 3}});
    TScriptControl* table = AddControl(window, K::gkPanel, 0, 0, 0, 0, "", {{3, 5}, {1, 0x208040}});
    // The ace of spades, the queen of hearts (picked), the ten of diamonds, one face down.
    const std::pair<int, int64_t> cards[] = {{12, 40}, {90, 38}, {168, 23}, {246, -1}};
    for (const auto& [left, value] : cards)
        AddControl(*table, K::gkCard, left, 40, 71, 96, "", {{20, value}, {21, value == 38}});
    AddControl(*buttons, K::gkButton, 370, 5, 80, 26, "Deal", {{9, 1}});
    AddControl(*buttons, K::gkButton, 460, 5, 80, 26, "Close", {{10, 1}});
    TScriptWindowView view(&window);
    view.resize(560, 300);
    // Navigating before the view is shown means the page is already loaded when the picture is
    // taken.
    rules->Navigate("rules.html");
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab().save(dir + QStringLiteral("/script-window-cards.png"));

    // Style 1: a child window inside the main window, with a dialog's border.
    TSessionHarness h;
    TMainWindow main(h.Main.get());
    main.resize(900, 560);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* inside = new TScriptControl(TScriptControl::gkWindow, nullptr, nullptr);
    inside->Caption = "Score";
    inside->Left = 330;
    inside->Top = 40;
    inside->Width = 260;
    inside->Height = 150;
    // Style 1 puts the window in the main window, and 12 = 3 gives it a dialog's border.
    inside->SetAttribute(11, 1);
    inside->SetAttribute(12, 3);
    inside->SetAttribute(1, 0xF0E0D0);
    AddControl(*inside, K::gkLabel, 0, 0, 0, 40, "You: 120   Bot: 95", {{3, 1}, {4, 2}});
    TScriptControl* log = AddControl(*inside, K::gkOutput, 0, 0, 0, 0, "", {{3, 5}});
    log->Output()->AddFg(0x000000, "Round 3: you took the trick");
    auto* insideView = new TScriptWindowView(inside);
    ASSERT_NE(insideView->SubWindow(), nullptr);
    main.grab().save(dir + QStringLiteral("/script-window-inside.png"));
    delete inside;
}

TEST(ScriptEditor, RunRunsTheTextInTheActiveServerWindowAndSaysWhatHappened)
{
    TSessionHarness h;
    h.LogIn();
    // The server window is made active so Run's output goes there.
    h.Main->ActivateWindow(h.Server, true);
    TScriptEditor editor;
    // Never saved: it runs as it stands, nothing is asked.
    editor.Editor()->setPlainText(QStringLiteral("begin\n  WriteLn('from the editor');\nend."));
    // With no file name Run neither saves nor asks, and the status names the run "[Script
    // editor]".
    editor.Run();
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "from the editor"));
    EXPECT_TRUE(editor.StatusLabel()->text().startsWith(QStringLiteral("Ran [Script editor] in"))) << editor.StatusLabel()->text().toStdString();
    EXPECT_TRUE(editor.FileName().isEmpty());

    // With a name it is saved first, then run; a failure is marked where it happened.
    editor.SetFileName(QString::fromStdString(h.Home.File("Scripts/edited.ops")));
    // StrToInt('0') makes the third line divide 1 by 0; the second line still prints "saved"
    // first, and the failure is marked on that third line.
    editor.Editor()->setPlainText(QStringLiteral("begin\n  WriteLn('saved');\n  WriteLn(IntToStr(1 div StrToInt('0')));\nend."));
    editor.Run();
    EXPECT_EQ(h.Home.Read("Scripts/edited.ops"), "begin\n  WriteLn('saved');\n  WriteLn(IntToStr(1 div StrToInt('0')));\nend.");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "saved"));
    EXPECT_EQ(editor.MarkedLine(), 3);
}
