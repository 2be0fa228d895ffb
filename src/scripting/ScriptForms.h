#pragma once

#include "output/TextScroller.h"
#include "scripting/ScriptEngine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TServerForm;
class TScriptHost;
class TScriptModule;

// A window or control a script made with CreateWindow or CreateGadget: what it shows and
// holds. The widgets that show it live in ui/; without them (headless) it exists all the
// same, so scripts run alike.
class TScriptControl : public QObject
{
    Q_OBJECT
public:
    enum TKind {
        gkWindow = 0, gkLabel = 1, gkEdit = 2, gkMemo = 3, gkButton = 4, gkCheckBox = 5, gkRadio = 6,
        gkListBox = 7, gkComboBox = 8, gkGroupBox = 9, gkPanel = 10, gkCard = 11, gkOutput = 13, gkImage = 14,
        gkRichEdit = 16, gkWeb = 18
    };

    TScriptControl(TKind kind, QObject* parent, TServerForm* server);
    ~TScriptControl() override;

    const TKind Kind;
    QPointer<TServerForm> Server;
    TScriptControl* ParentControl() const { return qobject_cast<TScriptControl*>(parent()); }
    std::vector<TScriptControl*> Controls() const;

    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption; // the caption or text
    std::vector<std::string> Items; // list and combo boxes; lines of memos and rich edits
    int Selection = -1;
    std::string EventText; // "first|second"
    std::string Picture;   // the image's file
    std::string Address;   // the web browser's page: a local file
    int CardValue = 0;     // 0-52, negative: face down
    bool CardSelected = false;
    // Kind 13: the text output it shows.
    TTextScroller* Output() const { return FOutput; }

    // Attributes by number: nullopt when the kind does not have the attribute.
    std::optional<int64_t> Attribute(int attribute) const;
    void SetAttribute(int attribute, int64_t value);
    // An attribute as it was set (by the script, the form file or the kind's default);
    // nullopt when never set: the view keeps the desktop's look then.
    std::optional<int64_t> StoredAttribute(int attribute) const;

    // The web browser: a page of our own (a file, named relative to the script folder) is
    // shown in it; other addresses go to the user's web browser. What could not be shown is
    // said in Message (the browser shows it instead of a page) and where the script prints.
    void Navigate(const std::string& address);
    std::string Message;

    void SetCaption(const std::string& text);
    void SetItems(std::vector<std::string> items);
    void SetSelection(int index);
    void SetEvent(int part, const std::string& command);
    std::string EventPart(int part) const;
    // A form's controls: event name (upper case, "ONCLICK") -> routine of the script, and who
    // calls it.
    std::map<std::string, std::string> Handlers;
    std::function<void(TScriptControl* sender, const std::string& routine)> CallHandler;

    // What the user does: a click or change runs the first part of the event text (a card
    // flips its selection); closing a script window runs it too and frees the window.
    void Click();
    void CloseWindow();

    // Shows the window (the GUI makes its widget); headless nothing happens.
    void Show();
    // Frees the control once the event loop is back (DestroyWindow, Free, closing its window);
    // from then on it is closing and scripts' output no longer goes to it.
    void Destroy();
    bool Closing() const { return FClosing; }

    // Asks the views made for controls: set by the GUI at start.
    static void SetViewFactory(std::function<void(TScriptControl* window)> factory);

Q_SIGNALS:
    void Changed();
    void ControlAdded(TScriptControl* control);
    void ShowRequested();

private:
    void RunEvent();
    std::map<int, int64_t> FAttrs;
    bool FClosing = false;
    TTextScroller* FOutput = nullptr; // a child: it outlives the destroyed() signal its views follow
};

// The window and control routines of NSLScript and the classes of script windows and controls.
const TScriptLibrary& FormLibrary();
const TScriptClass* ControlClass();
// CreateWindow(caption, left, top, width, height) and CreateGadget(parent, kind, ...).
TValue CreateScriptWindow(TScriptHost& host, TArgs args);
TValue CreateScriptGadget(TScriptHost& host, TArgs args);
// TTextScroller.Create(owner): a text output on a script window or control, else one of its own.
TValue CreateScrollerOn(TScriptHost& host, const TValue& owner);
// The text output behind a script object (a kind 13 control); a script error for others.
TTextScroller& ScrollerOf(TScriptObject* object);
// The control behind a script object, or nullptr.
TScriptControl* ControlOf(const TValue& value);
// Form programs: "Application" (Initialize, CreateForm, Run), a form or control of the
// module's forms by name (empty when there is none), and after the run the forms not made yet.
TValue ApplicationObject();
TValue FormMember(TScriptModule& module, const std::string& upperName);
void ShowFormsOf(TScriptHost& host, const TValue& module);
// Makes the window of a form file (the text of a ".dfm"); nullptr when it holds no form.
TScriptControl* BuildForm(const std::string& formText, QObject* parent, TServerForm* server);
