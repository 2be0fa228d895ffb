/*
 * Builds the script side of windows and controls: TScriptControl objects in a Qt object tree, each
 * with a kind, attributes, items, a caption and event commands, plus the NSLScript routines and
 * the TGadget, TScriptWindow, TCard and TApplication classes that let scripts read and change
 * them. A script value holds a control through TControlObject and its QPointer, so using a
 * destroyed control raises a script error. Form programs go through MakeForm. It reads a form file
 * with TDfmReader, builds the controls, binds their On... handlers back to the module's routines
 * through CallHandler, stores the form as a global, shows it and then runs OnCreate. Every change
 * made through the control's setters emits Changed so that views can redraw.
 */
#include "scripting/ScriptForms.h"

#include "commands/Interpreter.h"
#include "platform/Platform.h"
#include "scripting/ScriptHost.h"
#include "scripting/ScriptPaths.h"
#include "session/ServerForm.h"
#include "settings/IniFile.h"
#include "settings/TextLines.h"
#include "text/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// One factory is shared by all controls and set through SetViewFactory. Show calls it only when it
// has been set. The function-local static makes sure it exists before its first use.
std::function<void(TScriptControl*)>& ViewFactory()
{
    static std::function<void(TScriptControl*)> factory;
    return factory;
}

using K = TScriptControl::TKind;

// A linear search, which is enough for the handful of kinds passed at each call site.
bool IsOneOf(K kind, std::initializer_list<K> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Which attributes a kind has (an image numbers its own).
bool HasAttribute(K k, int a)
{
    // An image accepts only attributes 1 to 5. Every other kind is decided by the switch. For
    // example, HasAttribute(gkButton, 1) is false and HasAttribute(gkLabel, 4) is true. Any number
    // not listed gives false, so Attribute returns nullopt for it and SetAttribute ignores it.
    if (k == K::gkImage)
        return a >= 1 && a <= 5;
    switch (a) {
    case 1: return !IsOneOf(k, {K::gkButton, K::gkCard, K::gkWeb});
    case 2: return !IsOneOf(k, {K::gkCard, K::gkWeb});
    case 3: return k != K::gkCard;
    case 4: return IsOneOf(k, {K::gkLabel, K::gkMemo, K::gkRichEdit, K::gkCheckBox, K::gkRadio, K::gkPanel, K::gkWindow});
    case 5: return IsOneOf(k, {K::gkEdit, K::gkMemo, K::gkRichEdit, K::gkListBox, K::gkPanel, K::gkWindow});
    case 6: return k != K::gkCard;
    case 7: return true;
    case 8: return IsOneOf(k, {K::gkCheckBox, K::gkRadio});
    case 9:
    case 10: return k == K::gkButton;
    case 11:
    case 12: return k == K::gkWindow;
    case 20:
    case 21:
    case 22: return k == K::gkCard;
    default: return false;
    }
}

// Wraps one control for scripts. The QPointer becomes null once Qt deletes the control, which is
// how Live tells a destroyed control from a live one. Free sets the freed flag and asks the
// control to destroy itself, and that deletion is deferred.
class TControlObject : public TScriptObject
{
public:
    explicit TControlObject(TScriptControl* control) : Control(control) {}
    const TScriptClass* Class() const override;
    void Free() override
    {
        FFreed = true;
        if (Control)
            Control->Destroy();
    }
    QPointer<TScriptControl> Control;
};

// Gives the live control or raises a script error. The error says either that the object is not a
// control wrapper at all or that its control has been deleted.
TScriptControl& Live(TScriptObject* o)
{
    auto* c = dynamic_cast<TControlObject*>(o);
    if (!c)
        ScriptError("A window or control expected");
    if (!c->Control)
        ScriptError("The window or control has been destroyed");
    return *c->Control;
}

// A value that is not an object, or is a nil object, fails with the same message as a wrong object
// type.
TScriptControl& Live(const TValue& v)
{
    if (!v.IsObj() || !v.Obj())
        ScriptError("A window or control expected");
    return Live(v.Obj());
}

// Allocates a new wrapper on every call. A null control becomes Nil, not an empty wrapper.
TValue ObjectFor(TScriptControl* control)
{
    return control ? TValue::Object(new TControlObject(control)) : TValue::Nil();
}

bool IsListKind(K k)
{
    return k == K::gkListBox || k == K::gkComboBox;
}

TScriptControl& List(const TValue& v)
{
    TScriptControl& c = Live(v);
    if (!IsListKind(c.Kind))
        ScriptError("A list box or combo box expected");
    return c;
}

// Checks both ends before the index is used. For a list of 5 items only 0 to 4 pass, and 5 fails
// with "List index out of bounds (5)". The negative test comes first, so -1 is reported as -1.
int64_t CheckedIndex(const TScriptControl& c, int64_t i)
{
    if (i < 0 || uint64_t(i) >= c.Items.size())
        ScriptError("List index out of bounds (" + std::to_string(i) + ")");
    return i;
}

void AddFormClasses(TScriptLibrary& lib, TScriptClass& control);

// Called once by FormLibrary, and the library it builds is kept for the life of the program. Every
// routine goes into unit NSLScript with no var parameters.
TScriptLibrary* BuildFormLibrary()
{
    auto* lib = new TScriptLibrary;
    const char* nsl = "NSLScript";
    auto add = [&](const char* name, int minArgs, int maxArgs, TNativeFn fn) {
        lib->AddRoutine(nsl, name, minArgs, maxArgs, std::move(fn));
    };
    // Uses ControlOf rather than Live. A value that is not a control, or whose control is already
    // gone, is therefore ignored without an error.
    add("DestroyWindow", 1, 1, [](TScriptRun&, TArgs a) {
        if (TScriptControl* c = ControlOf(a[0]))
            c->Destroy();
        return TValue::Nil();
    });
    // Returns an empty value when the control's kind lacks the attribute. An attribute the kind
    // has but that was never stored reads as 0.
    add("GetWindowAttr", 2, 2, [](TScriptRun&, TArgs a) {
        const std::optional<int64_t> v = Live(a[0]).Attribute(int(a[1].AsInt()));
        return v ? TValue(*v) : TValue();
    });
    // A Boolean third argument becomes 0 or 1, so a flag can be passed as True or False. The
    // routine always returns 0. SetAttribute decides whether the value is stored at all.
    add("setwindowattr", 3, 3, [](TScriptRun&, TArgs a) {
        Live(a[0]).SetAttribute(int(a[1].AsInt()), a[2].IsBool() ? int64_t(a[2].Bool()) : a[2].AsInt());
        return TValue(int64_t(0));
    });
    // For a memo or rich edit, each item is followed by CR LF. Items {"a","b"} give "a\r\nb\r\n",
    // and no items give "". Every other kind returns its Caption.
    add("getwindowtext", 1, 1, [](TScriptRun&, TArgs a) {
        TScriptControl& c = Live(a[0]);
        if (c.Kind == K::gkMemo || c.Kind == K::gkRichEdit) {
            std::string text;
            for (const std::string& line : c.Items)
                text += line + "\r\n";
            return TValue(text);
        }
        return TValue(c.Caption);
    });
    add("setwindowtext", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = Live(a[0]);
        if (c.Kind == K::gkMemo || c.Kind == K::gkRichEdit) {
            std::vector<std::string> lines;
            std::string text = a[1].AsString();
            size_t start = 0;
            // Splits at LF and drops a CR just before it. The last piece is kept only when it is
            // not empty, so "a\r\nb\r\n" gives {"a","b"}, which is the inverse of getwindowtext.
            // "a\n\nb" gives {"a","","b"}, and "" gives no lines.
            while (start <= text.size()) {
                size_t end = text.find('\n', start);
                std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (end == std::string::npos) {
                    if (!line.empty())
                        lines.push_back(line);
                    break;
                }
                lines.push_back(line);
                start = end + 1;
            }
            c.SetItems(lines);
        } else {
            c.SetCaption(a[1].AsString());
        }
        return TValue(int64_t(0));
    });
    // Part 1 or part 2 of the event text. Any other part number leaves the text as it was.
    add("setevent", 3, 3, [](TScriptRun&, TArgs a) {
        Live(a[0]).SetEvent(int(a[1].AsInt()), a[2].AsString());
        return TValue(int64_t(0));
    });
    // Copies the list, appends to the copy and passes the whole list through SetItems, so Changed
    // is emitted. The result is the new item's index, which is 0 for the first item.
    add("listappend", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = List(a[0]);
        std::vector<std::string> items = c.Items;
        items.push_back(a[1].AsString());
        c.SetItems(std::move(items));
        return TValue(int64_t(c.Items.size() - 1));
    });
    add("listclear", 1, 1, [](TScriptRun&, TArgs a) {
        List(a[0]).SetItems({});
        return TValue(true);
    });
    add("listcount", 1, 1, [](TScriptRun&, TArgs a) { return TValue(int64_t(List(a[0]).Items.size())); });
    // The index is checked before the erase. SetItems clears the selection only when it now lies
    // past the end, and it does not shift a selection that sat below the deleted item.
    add("listdelete", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = List(a[0]);
        std::vector<std::string> items = c.Items;
        items.erase(items.begin() + CheckedIndex(c, a[1].AsInt()));
        c.SetItems(std::move(items));
        return TValue();
    });
    add("listget", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = List(a[0]);
        return TValue(c.Items[size_t(CheckedIndex(c, a[1].AsInt()))]);
    });
    // An index equal to the item count appends. Any index outside 0 to the count returns False
    // with no error, unlike listdelete and listget.
    add("listinsert", 3, 3, [](TScriptRun&, TArgs a) {
        TScriptControl& c = List(a[0]);
        const int64_t i = a[1].AsInt();
        if (i < 0 || uint64_t(i) > c.Items.size())
            return TValue(false);
        std::vector<std::string> items = c.Items;
        items.insert(items.begin() + i, a[2].AsString());
        c.SetItems(std::move(items));
        return TValue(true);
    });
    // The first item that matches exactly, comparing case and all. The result is -1 when no item
    // matches.
    add("listsearch", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = List(a[0]);
        const std::string s = a[1].AsString();
        for (size_t i = 0; i < c.Items.size(); ++i)
            if (c.Items[i] == s)
                return TValue(int64_t(i));
        return TValue(int64_t(-1));
    });
    add("listselection", 1, 1, [](TScriptRun&, TArgs a) { return TValue(int64_t(List(a[0]).Selection)); });
    // SetSelection turns any index outside the items into -1.
    add("listsetselection", 2, 2, [](TScriptRun&, TArgs a) {
        List(a[0]).SetSelection(int(a[1].AsInt()));
        return TValue();
    });
    // The path goes through ScriptPath. Kinds that cannot load return False before the file is
    // looked at, and a missing file is a script error. An image only records the path and emits
    // Changed. An output control is cleared and gets each line in the window text colour. Lists,
    // memos and rich edits have their items replaced.
    add("loadfromfile", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = Live(a[0]);
        const std::string file = ScriptPath(a[1].AsString());
        const bool loads = IsOneOf(c.Kind, {K::gkMemo, K::gkRichEdit, K::gkOutput, K::gkListBox, K::gkComboBox, K::gkImage});
        if (!loads)
            return TValue(false);
        if (!QFileInfo(QString::fromStdString(file)).isFile())
            ScriptError("Cannot open file \"" + file + "\"");
        if (c.Kind == K::gkImage) {
            c.Picture = file;
            Q_EMIT c.Changed();
            return TValue(true);
        }
        bool exists = false;
        std::vector<std::string> lines = ReadTextLines(file, exists);
        if (c.Kind == K::gkOutput) {
            c.Output()->Clear();
            for (const std::string& line : lines)
                c.Output()->AddFg(0x80000008, line); // the window text colour
        } else {
            c.SetItems(std::move(lines));
        }
        return TValue(true);
    });
    // The result is whether the target file existed before the save, not whether the write worked.
    // An image copies its picture file onto the target. The target is removed first because
    // QFile::copy does not overwrite an existing file. Nothing is copied when there is no picture
    // or it already is the target.
    add("savetofile", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = Live(a[0]);
        const std::string file = ScriptPath(a[1].AsString());
        const bool saves = IsOneOf(c.Kind, {K::gkMemo, K::gkRichEdit, K::gkOutput, K::gkListBox, K::gkComboBox, K::gkImage});
        if (!saves)
            return TValue(false);
        const bool existed = QFileInfo(QString::fromStdString(file)).exists();
        if (c.Kind == K::gkImage) {
            if (!c.Picture.empty() && c.Picture != file) {
                QFile::remove(QString::fromStdString(file));
                QFile::copy(QString::fromStdString(c.Picture), QString::fromStdString(file));
            }
            return TValue(existed);
        }
        std::vector<std::string> lines = c.Items;
        if (c.Kind == K::gkOutput) {
            lines.clear();
            const std::string text = c.Output()->GetBufferText(); // lines joined by CR LF
            // Splits the output buffer at CR LF. "a\r\nb" gives {"a","b"}, and a trailing CR LF
            // adds no empty last line, because start then equals the text size.
            for (size_t start = 0; start < text.size();) {
                const size_t end = text.find("\r\n", start);
                lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
                start = end == std::string::npos ? text.size() : end + 2;
            }
        }
        WriteTextLines(file, lines);
        return TValue(existed);
    });
    // Only a web control can navigate. Anything else is a script error rather than a False result.
    add("navigateweb", 2, 2, [](TScriptRun&, TArgs a) {
        TScriptControl& c = Live(a[0]);
        if (c.Kind != K::gkWeb)
            ScriptError("A web browser control expected");
        c.Navigate(a[1].AsString());
        return TValue();
    });

    // The classes of what CreateWindow and CreateGadget give.
    TScriptClass& control = lib->AddClass("NSLScript", "TGadget");
    // Caption and Text share one getter and setter on the same field. Kind is read-only because no
    // setter is passed. These properties sit on TGadget, so TScriptWindow and TCard inherit them.
    auto getCaption = [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(Live(o).Caption); };
    auto setCaption = [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { Live(o).SetCaption(v.AsString()); };
    control.AddProperty("Caption", 0, getCaption, setCaption);
    control.AddProperty("Text", 0, getCaption, setCaption);
    control.AddProperty("Kind", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(Live(o).Kind)); });
    lib->AddClass("NSLScript", "TScriptWindow", &control);
    TScriptClass& card = lib->AddClass("NSLScript", "TCard", &control);
    // Value reads CardValue directly but writes through attribute 20, so a written value is capped
    // at 52 and Changed is emitted.
    card.AddProperty("Value", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(Live(o).CardValue)); },
                     [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { Live(o).SetAttribute(20, v.AsInt()); });
    // Form properties and the TApplication class are added to the same library, so TGadget carries
    // them too.
    AddFormClasses(*lib, control);
    return lib;
}

// Windows and cards get their own classes, and output controls get the host library's
// TTextScroller class. Every other kind is plain TGadget.
const TScriptClass* ClassForKind(K kind)
{
    if (kind == K::gkWindow)
        return FormLibrary().FindClass("TSCRIPTWINDOW");
    if (kind == K::gkCard)
        return FormLibrary().FindClass("TCARD");
    if (kind == K::gkOutput)
        return TScriptHost::Library().FindClass("TTEXTSCROLLER");
    return ControlClass();
}

const TScriptClass* TControlObject::Class() const
{
    // When the control is gone, the kind falls back to gkLabel, so the wrapper still reports
    // TGadget.
    return ClassForKind(Control ? Control->Kind : K::gkLabel);
}

int ArgInt(TArgs a, int i, int def)
{
    // A missing argument takes the default. A given one is clamped to plus or minus 100000, so
    // 5000000 becomes 100000.
    return i < a.size() ? int(std::clamp<int64_t>(a[i].AsInt(), -100000, 100000)) : def;
}

} // namespace

// --- the control model ---

TScriptControl::TScriptControl(TKind kind, QObject* parent, TServerForm* server)
    : QObject(parent), Kind(kind), Server(server)
{
    // An output control owns its text scroller as a Qt child. Every control starts with attributes
    // 6 and 7 at 1, which the Enabled and Visible flags read as true.
    if (kind == gkOutput)
        FOutput = new TTextScroller(this);
    FAttrs[6] = 1;
    FAttrs[7] = 1;
    if (kind == gkWindow) {
        FAttrs[11] = 3; // stays on top
        FAttrs[12] = 5; // a tool window that can be sized
    }
    if (IsOneOf(kind, {gkEdit, gkMemo, gkRichEdit, gkListBox, gkPanel}))
        FAttrs[5] = 1; // a single line around it
    if (kind == gkPanel)
        FAttrs[4] = 2; // a panel's caption is centred
    if (kind == gkImage)
        FAttrs[4] = FAttrs[5] = 1; // an image is centred and takes its picture's size
    // ControlAdded is emitted here, before the caller sets position, size, caption or items. That
    // is why the creators emit Changed again afterwards.
    if (auto* p = ParentControl())
        Q_EMIT p->ControlAdded(this);
}

TScriptControl::~TScriptControl() = default;

std::vector<TScriptControl*> TScriptControl::Controls() const
{
    // Only direct children count, in Qt's child order.
    const QList<TScriptControl*> children = findChildren<TScriptControl*>(QString(), Qt::FindDirectChildrenOnly);
    return std::vector<TScriptControl*>(children.begin(), children.end());
}

// Windows always report 0 for attributes 3 and 4. Cards derive 20 to 22 from their fields, and
// check boxes and radios derive 8 from Selection. Everything else is the stored value or 0.
// Attribute 22 of a card: value 27 gives ((27-1) % 13) + 1 = 1, value 13 gives 13, and value 0 or
// less gives 0.
std::optional<int64_t> TScriptControl::Attribute(int attribute) const
{
    if (!HasAttribute(Kind, attribute))
        return std::nullopt;
    if (Kind == gkWindow && (attribute == 3 || attribute == 4))
        return 0;
    if (Kind == gkCard) {
        if (attribute == 20)
            return CardValue;
        if (attribute == 21)
            return CardSelected ? 1 : 0;
        if (attribute == 22)
            return CardValue <= 0 ? 0 : ((CardValue - 1) % 13) + 1;
    }
    if (Kind == gkCheckBox || Kind == gkRadio)
        if (attribute == 8)
            return Selection > 0 ? 1 : 0;
    auto it = FAttrs.find(attribute);
    return it == FAttrs.end() ? 0 : it->second;
}

void TScriptControl::SetAttribute(int attribute, int64_t value)
{
    // Attributes the kind lacks are ignored with no error and no Changed. A window also ignores 3
    // and 5 and stores 11 as 1 or 3, so any value other than 1 becomes 3. A card ignores 22, caps
    // 20 at 52 and takes 21 as a flag. Elsewhere, 8 sets Selection to 0 or 1, and 1 on an output
    // control also recolours its scroller.
    if (!HasAttribute(Kind, attribute))
        return;
    if (Kind == gkWindow) {
        if (attribute == 3 || attribute == 5)
            return;
        if (attribute == 11)
            value = value == 1 ? 1 : 3;
    }
    if (Kind == gkCard) {
        if (attribute == 22)
            return;
        if (attribute == 20)
            CardValue = int(std::min<int64_t>(value, 52));
        else if (attribute == 21)
            CardSelected = value != 0;
    } else if (attribute == 8) {
        Selection = value ? 1 : 0;
    } else if (attribute == 1 && FOutput) {
        FOutput->SetColor(uint32_t(value));
    }
    FAttrs[attribute] = value;
    Q_EMIT Changed();
}

// Only a value that was actually stored. Unlike Attribute, it gives no default 0 and no derived
// card or check values.
std::optional<int64_t> TScriptControl::StoredAttribute(int attribute) const
{
    auto it = FAttrs.find(attribute);
    if (!HasAttribute(Kind, attribute) || it == FAttrs.end())
        return std::nullopt;
    return it->second;
}

void TScriptControl::SetCaption(const std::string& text)
{
    Caption = text;
    Q_EMIT Changed();
}

void TScriptControl::SetItems(std::vector<std::string> items)
{
    Items = std::move(items);
    // Only a selection now past the end is cleared. A smaller one keeps its index even if the
    // items changed under it.
    if (Selection >= int(Items.size()))
        Selection = -1;
    Q_EMIT Changed();
}

void TScriptControl::SetSelection(int index)
{
    // Any index outside the current items becomes -1, so out-of-range input never raises an error.
    Selection = index >= 0 && index < int(Items.size()) ? index : -1;
    Q_EMIT Changed();
}

// EventText holds two commands separated by its first '|'. Setting part 2 on an empty text gives
// "|x", and setting part 1 of "a|b" to "c" gives "c|b". The result always contains a bar.
void TScriptControl::SetEvent(int part, const std::string& command)
{
    const size_t bar = EventText.find('|');
    std::string first = EventText.substr(0, bar);
    std::string second = bar == std::string::npos ? std::string() : EventText.substr(bar + 1);
    if (part == 1)
        first = command;
    else if (part == 2)
        second = command;
    else
        return;
    EventText = first + "|" + second;
}

// Part 1 is everything before the first bar, or the whole text when there is none. Any other part
// number gives the text after the bar.
std::string TScriptControl::EventPart(int part) const
{
    const size_t bar = EventText.find('|');
    if (part == 1)
        return EventText.substr(0, bar);
    return bar == std::string::npos ? std::string() : EventText.substr(bar + 1);
}

// Only part 1 is run, as one command line of the server's interpreter. Nothing happens when it is
// empty or the control has no server.
void TScriptControl::RunEvent()
{
    const std::string command = EventPart(1);
    if (!command.empty() && Server)
        Server->Interpreter->ExecuteLine("", command, true);
}

void TScriptControl::Click()
{
    // Edits and combo boxes look for ONCHANGE, and every other kind looks for ONCLICK. A bound
    // script handler takes precedence over everything else. Cards toggle their selection. The
    // listed kinds fall back to the event command, and the remaining kinds do nothing.
    auto handler = Handlers.find(Kind == gkComboBox || Kind == gkEdit ? "ONCHANGE" : "ONCLICK");
    if (handler != Handlers.end() && CallHandler) {
        CallHandler(this, handler->second);
        return;
    }
    if (Kind == gkCard) {
        CardSelected = !CardSelected;
        Q_EMIT Changed();
        return;
    }
    if (IsOneOf(Kind, {gkButton, gkCheckBox, gkRadio, gkComboBox, gkOutput}))
        RunEvent();
}

void TScriptControl::CloseWindow()
{
    // The handler or command may delete this control. The QPointer makes sure Destroy runs only
    // while it still exists.
    QPointer<TScriptControl> self(this);
    auto handler = Handlers.find("ONCLOSE");
    if (handler != Handlers.end() && CallHandler)
        CallHandler(this, handler->second);
    else
        RunEvent();
    if (self)
        Destroy();
}

void TScriptControl::Show()
{
    if (ViewFactory())
        ViewFactory()(this);
    Q_EMIT ShowRequested();
}

void TScriptControl::Destroy()
{
    // The deletion is deferred, so code still on the stack with this control, such as a handler
    // running from its click, can finish first.
    FClosing = true;
    deleteLater();
}

void TScriptControl::Navigate(const std::string& address)
{
    std::string target = address;
    const std::string lower = LowerAscii(address);
    if (lower.rfind("file://", 0) == 0)
        target = QUrl(QString::fromStdString(address)).toLocalFile().toStdString();
    Message.clear();
    // Empty or about:blank clears the page. A file that ScriptPath resolves becomes an absolute
    // Address. Otherwise an address WebAddress accepts is opened outside, and anything else
    // becomes a message.
    if (target.empty() || lower == "about:blank") {
        Address.clear();
    } else if (const std::string page = ScriptPath(target); QFileInfo(QString::fromStdString(page)).isFile()) {
        Address = QFileInfo(QString::fromStdString(page)).absoluteFilePath().toStdString();
    } else if (const std::string url = WebAddress(address); !url.empty()) {
        // What a text view cannot show goes to the user's browser.
        const int application = Server ? Server->Settings.LinkApplication : 0;
        if (!OpenWebAddress(url, application))
            Message = NoBrowserMessage(url);
    } else {
        Message = "No such page: " + page;
    }
    // Changed comes before the error print, so a view already shows the new Address or Message.
    // The message is printed only when the control has a server.
    Q_EMIT Changed();
    if (!Message.empty() && Server)
        TScriptHost::Of(Server)->PrintError(Message);
}

void TScriptControl::SetViewFactory(std::function<void(TScriptControl*)> factory)
{
    ViewFactory() = std::move(factory);
}

// --- routines ---

const TScriptLibrary& FormLibrary()
{
    // Built on the first call. A function-local static is initialised once even with several
    // threads.
    static const TScriptLibrary* lib = BuildFormLibrary();
    return *lib;
}

const TScriptClass* ControlClass()
{
    return FormLibrary().FindClass("TGADGET");
}

TScriptControl* ControlOf(const TValue& value)
{
    auto* o = dynamic_cast<TControlObject*>(value.Obj());
    // Null for values that do not wrap a control, and for wrappers whose control has been deleted.
    return o ? o->Control.data() : nullptr;
}

TValue CreateScriptWindow(TScriptHost& host, TArgs a)
{
    if (a.size() < 1)
        ScriptError("CreateWindow needs a caption");
    // The window's Qt parent is the server form, so it is deleted along with that form. Position
    // and size default to 100, 100, 300 by 200, and it is shown before it is returned.
    auto* window = new TScriptControl(TScriptControl::gkWindow, host.Server(), host.Server());
    window->Caption = a[0].AsString();
    window->Left = ArgInt(a, 1, 100);
    window->Top = ArgInt(a, 2, 100);
    window->Width = ArgInt(a, 3, 300);
    window->Height = ArgInt(a, 4, 200);
    window->Show();
    return ObjectFor(window);
}

TValue CreateScriptGadget(TScriptHost& host, TArgs a)
{
    // The parent must be a live control. A kind number outside the known list returns Nil with no
    // error, and only listed numbers are ever cast to TKind. Position and size default to 0, 0, 80
    // by 24.
    if (a.size() < 2)
        ScriptError("CreateGadget needs a parent and a kind");
    TScriptControl& parent = Live(a[0]);
    const int64_t kind = a[1].AsInt();
    static const int known[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18};
    if (std::find(std::begin(known), std::end(known), kind) == std::end(known))
        return TValue::Nil();
    auto* control = new TScriptControl(TScriptControl::TKind(kind), &parent, host.Server());
    control->Left = ArgInt(a, 2, 0);
    control->Top = ArgInt(a, 3, 0);
    control->Width = ArgInt(a, 4, 80);
    control->Height = ArgInt(a, 5, 24);
    Q_EMIT control->Changed(); // its view was made before the place was known
    return ObjectFor(control);
}

TValue CreateScrollerOn(TScriptHost& host, const TValue& owner)
{
    // With no owner control, the scroller's Qt parent is the server form. With one, it takes the
    // owner's current size and emits Changed.
    TScriptControl* parent = ControlOf(owner);
    auto* control = new TScriptControl(TScriptControl::gkOutput, parent ? static_cast<QObject*>(parent) : host.Server(),
                                       host.Server());
    if (parent) {
        control->Width = parent->Width;
        control->Height = parent->Height;
        Q_EMIT control->Changed();
    }
    return ObjectFor(control);
}

TTextScroller& ScrollerOf(TScriptObject* object)
{
    // Any control without a scroller, that is anything but an output control, is a script error.
    TScriptControl& c = Live(object);
    if (!c.Output())
        ScriptError("A text output control expected");
    return *c.Output();
}

// --- form programs ---

namespace {

// One "object Name: TClass ... end" of a form file.
struct TDfmObject
{
    // Name is empty when the header was a lone class word.
    std::string Name, Class;
    std::map<std::string, std::string> Values; // upper-cased property -> value (texts decoded)
    std::vector<std::string> Items;            // Items.Strings / Lines.Strings
    std::vector<TDfmObject> Children;
};

// A forgiving reader of text form files. It never throws: unknown or broken input is skipped, and
// hitting the end of the text stops reading. It keeps a reference to the text, so the text must
// outlive the reader.
class TDfmReader
{
public:
    explicit TDfmReader(const std::string& text) : FText(text) {}

    std::optional<TDfmObject> ReadRoot()
    {
        // The first word must be OBJECT or INHERITED, in any case. Otherwise the text is not taken
        // as a form.
        SkipBlank();
        std::string word = Word();
        if (UpperAscii(word) != "OBJECT" && UpperAscii(word) != "INHERITED")
            return std::nullopt;
        return ReadObject(0);
    }

private:
    void SkipBlank()
    {
        // Every byte up to and including space counts as blank, control characters included.
        while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ')
            ++FPos;
    }
    std::string Word()
    {
        // Letters, digits, '_' and '.' make up a word, so "Items.Strings" and "Font.Color" are one
        // word each. The result is empty when the next character is none of these.
        SkipBlank();
        size_t start = FPos;
        while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_' ||
                                       FText[FPos] == '.'))
            ++FPos;
        return FText.substr(start, FPos - start);
    }
    // A text value: 'it''s' #13 'x' + (next line) ...
    std::string Text()
    {
        // Quoted parts, #number characters and '+' joiners are read until anything else appears.
        // 'it''s' #13 'x' gives "it's", a CR, then "x". The number is masked to one byte, so #300
        // gives character 44. An unclosed quote reads to the end of the text.
        std::string out;
        for (;;) {
            SkipBlank();
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ++FPos;
                while (FPos < FText.size()) {
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            out += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    out += FText[FPos++];
                }
            } else if (FPos < FText.size() && FText[FPos] == '#') {
                ++FPos;
                size_t start = FPos;
                while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
                    ++FPos;
                out += char(std::atoi(FText.substr(start, FPos - start).c_str()) & 0xFF);
            } else if (FPos < FText.size() && FText[FPos] == '+') {
                ++FPos;
            } else {
                return out;
            }
        }
    }
    // Passes over a value this reader does not use: ( ... ), { ... }, [ ... ], < ... >.
    void SkipBracketed(char open, char close)
    {
        // Counts nesting from the opening bracket under FPos. Quoted texts are read whole, so
        // brackets inside them do not count. For "(a (b) ')' )" the reader stops after the last
        // ')'.
        int depth = 0;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '\'') {
                Text();
                continue;
            }
            ++FPos;
            if (c == open)
                ++depth;
            else if (c == close && --depth == 0)
                return;
        }
    }
    std::vector<std::string> List()
    {
        // Keeps only quoted or #-texts, so ('a' 'b') gives {"a","b"}. Any other character is
        // stepped over one at a time. Reading ends at ')' or at the end of the text.
        std::vector<std::string> items;
        ++FPos; // (
        for (;;) {
            SkipBlank();
            if (FPos >= FText.size())
                return items;
            if (FText[FPos] == ')') {
                ++FPos;
                return items;
            }
            if (FText[FPos] == '\'' || FText[FPos] == '#')
                items.push_back(Text());
            else
                ++FPos;
        }
    }
    TDfmObject ReadObject(int depth)
    {
        // The header is either "Name: TClass" or just "TClass".
        TDfmObject o;
        o.Name = Word();
        SkipBlank();
        if (FPos < FText.size() && FText[FPos] == ':') {
            ++FPos;
            o.Class = Word();
        } else {
            o.Class = o.Name;
            o.Name.clear();
        }
        while (FPos < FText.size()) {
            SkipBlank();
            const size_t before = FPos;
            const std::string word = Word();
            const std::string upper = UpperAscii(word);
            if (word.empty()) {
                // Advances at least one character so that the loop always moves forward.
                FPos = std::max(FPos, before + 1); // something this reader does not know
                continue;
            }
            if (upper == "END")
                return o;
            // Nesting is limited to 64 levels, which bounds the recursion.
            if (upper == "OBJECT" || upper == "INHERITED" || upper == "INLINE") {
                if (depth < 64)
                    o.Children.push_back(ReadObject(depth + 1));
                continue;
            }
            SkipBlank();
            // A word with no '=' after it is passed over.
            if (FPos >= FText.size() || FText[FPos] != '=')
                continue;
            ++FPos;
            SkipBlank();
            if (FPos >= FText.size())
                break;
            const char c = FText[FPos];
            // A quoted value is decoded. A list is kept only for Items.Strings or Lines.Strings.
            // Bracketed values are skipped. Anything else is the rest of the line with trailing
            // spaces trimmed, so "Left = 8" stores "8" under LEFT.
            if (c == '\'' || c == '#') {
                o.Values[upper] = Text();
            } else if (c == '(') {
                std::vector<std::string> items = List();
                if (upper == "ITEMS.STRINGS" || upper == "LINES.STRINGS")
                    o.Items = std::move(items);
            } else if (c == '{') {
                SkipBracketed('{', '}');
            } else if (c == '[') {
                SkipBracketed('[', ']');
            } else if (c == '<') {
                SkipBracketed('<', '>');
            } else {
                size_t start = FPos;
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
                    ++FPos;
                std::string value = FText.substr(start, FPos - start);
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
                o.Values[upper] = value;
            }
        }
        // Text that ends without END still gives the object as read so far.
        return o;
    }

    const std::string& FText;
    size_t FPos = 0;
};

std::optional<K> KindOfClass(const std::string& cls)
{
    static const std::map<std::string, K> kinds = {
        {"TLABEL", K::gkLabel},        {"TSTATICTEXT", K::gkLabel},    {"TEDIT", K::gkEdit},
        {"TMEMO", K::gkMemo},          {"TBUTTON", K::gkButton},       {"TBITBTN", K::gkButton},
        {"TSPEEDBUTTON", K::gkButton}, {"TCHECKBOX", K::gkCheckBox},   {"TRADIOBUTTON", K::gkRadio},
        {"TLISTBOX", K::gkListBox},    {"TCOMBOBOX", K::gkComboBox},   {"TGROUPBOX", K::gkGroupBox},
        {"TRADIOGROUP", K::gkGroupBox}, {"TPANEL", K::gkPanel},        {"TIMAGE", K::gkImage},
        {"TRICHEDIT", K::gkRichEdit},  {"TTEXTSCROLLER", K::gkOutput}, {"TCARD", K::gkCard}};
    // Matched without regard to case. An unknown class gives nullopt, and BuildControls then skips
    // it together with all its children.
    auto it = kinds.find(UpperAscii(cls));
    if (it == kinds.end())
        return std::nullopt;
    return it->second;
}

int IntValue(const TDfmObject& o, const char* key, int def)
{
    auto it = o.Values.find(key);
    // atoi is used, so a value that is not a number reads as 0. The default applies only when the
    // key is missing.
    return it == o.Values.end() ? def : std::atoi(it->second.c_str());
}

// A colour of a form file: "clRed", "clBtnFace", "$0000FF00" or a number; nullopt for others.
std::optional<int64_t> DfmColour(const std::string& value)
{
    static const std::map<std::string, int64_t> named = {
        {"CLBLACK", 0x000000},      {"CLMAROON", 0x000080},      {"CLGREEN", 0x008000},     {"CLOLIVE", 0x008080},
        {"CLNAVY", 0x800000},       {"CLPURPLE", 0x800080},      {"CLTEAL", 0x808000},      {"CLGRAY", 0x808080},
        {"CLSILVER", 0xC0C0C0},     {"CLRED", 0x0000FF},         {"CLLIME", 0x00FF00},      {"CLYELLOW", 0x00FFFF},
        {"CLBLUE", 0xFF0000},       {"CLFUCHSIA", 0xFF00FF},     {"CLAQUA", 0xFFFF00},      {"CLWHITE", 0xFFFFFF},
        {"CLWINDOW", 0x80000005},   {"CLWINDOWTEXT", 0x80000008}, {"CLBTNFACE", 0x8000000F}, {"CLBTNTEXT", 0x80000012},
        {"CLHIGHLIGHT", 0x8000000D}, {"CLHIGHLIGHTTEXT", 0x8000000E}, {"CLINFOBK", 0x80000018}};
    // Names are matched after upper-casing, so clred and clRed are the same. Any other text goes
    // to TIniFile::ParseInteger, and text it rejects gives nullopt.
    if (auto it = named.find(UpperAscii(value)); it != named.end())
        return it->second;
    int64_t number = 0;
    if (TIniFile::ParseInteger(value, number))
        return number;
    return std::nullopt;
}

// The attribute a property of a form file sets (number and value), or nullopt.
std::optional<std::pair<int, int64_t>> DfmAttribute(K kind, const std::string& key, const std::string& value)
{
    // COLOR sets attribute 1 and FONT.COLOR sets 2. A colour DfmColour cannot read sets nothing.
    if (key == "COLOR" || key == "FONT.COLOR") {
        const std::optional<int64_t> colour = DfmColour(value);
        return colour ? std::optional(std::pair(key == "COLOR" ? 1 : 2, *colour)) : std::nullopt;
    }
    // Only fsMDIChild maps, to attribute 11 with value 1. Other styles leave the window's default
    // of 3.
    if (key == "FORMSTYLE")
        return SameTextAscii(value, "fsMDIChild") ? std::optional(std::pair(11, int64_t(1))) : std::nullopt;
    struct TEnum
    {
        const char* Key;
        int Attribute;
        std::vector<const char*> Names;
    };
    // The value is the name's position in its list. Alignment taCenter gives attribute 4 = 2, and
    // bsSizeable on a window gives 12 = 2. bsSingle on an edit gives attribute 5 = 1.
    static const TEnum enums[] = {
        {"ALIGN", 3, {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}},
        {"ALIGNMENT", 4, {"taLeftJustify", "taRightJustify", "taCenter"}},
        {"BORDERSTYLE", 12, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}},
    };
    for (const TEnum& e : enums) {
        if (key != e.Key)
            continue;
        for (size_t n = 0; n < e.Names.size(); ++n)
            if (SameTextAscii(value, e.Names[n])) {
                // A control's border is 5 (none or single); a window's is 12.
                const int attribute = e.Attribute == 12 && kind != K::gkWindow ? 5 : e.Attribute;
                return std::pair(attribute, int64_t(n));
            }
    }
    return std::nullopt;
}

void Apply(TScriptControl& c, const TDfmObject& o)
{
    // The object name is what FindByName later matches. Position and size fall back to the
    // control's current values. WIDTH is preferred over CLIENTWIDTH, and CAPTION over TEXT.
    c.setObjectName(QString::fromStdString(o.Name));
    c.Left = IntValue(o, "LEFT", c.Left);
    c.Top = IntValue(o, "TOP", c.Top);
    c.Width = IntValue(o, "WIDTH", IntValue(o, "CLIENTWIDTH", c.Width));
    c.Height = IntValue(o, "HEIGHT", IntValue(o, "CLIENTHEIGHT", c.Height));
    if (auto it = o.Values.find("CAPTION"); it != o.Values.end())
        c.Caption = it->second;
    else if (auto t = o.Values.find("TEXT"); t != o.Values.end())
        c.Caption = t->second;
    c.Items = o.Items;
    // Keys come in sorted upper-case order. Every key beginning with ON becomes a handler under
    // that key, for example ONCLICK mapped to its routine name. A few flags go through
    // SetAttribute, so a kind that lacks them ignores them.
    for (const auto& [key, value] : o.Values) {
        if (key.rfind("ON", 0) == 0)
            c.Handlers[key] = value;
        else if (key == "CHECKED" && SameTextAscii(value, "True"))
            c.SetAttribute(8, 1);
        else if (key == "ENABLED" && SameTextAscii(value, "False"))
            c.SetAttribute(6, 0);
        else if (key == "VISIBLE" && SameTextAscii(value, "False"))
            c.SetAttribute(7, 0);
        else if (key == "ITEMINDEX")
            c.Selection = std::atoi(value.c_str());
        else if (const auto attribute = DfmAttribute(c.Kind, key, value))
            c.SetAttribute(attribute->first, attribute->second);
    }
}

void BuildControls(TScriptControl& parent, const TDfmObject& o, TServerForm* server)
{
    // Builds depth first, and each new control's Qt parent is the one above it. The constructor
    // has already announced a child, so Changed is emitted once its properties and children are
    // set.
    for (const TDfmObject& child : o.Children) {
        std::optional<K> kind = KindOfClass(child.Class);
        if (!kind)
            continue; // timers, menus, dialogs ...: nothing to show
        auto* c = new TScriptControl(*kind, &parent, server);
        Apply(*c, child);
        BuildControls(*c, child, server);
        Q_EMIT c->Changed();
    }
}

TScriptControl* FindByName(TScriptControl* root, const std::string& upper)
{
    // The root is checked first, then every descendant in Qt's order, comparing upper-cased names.
    // A null root, such as a form already deleted, gives null.
    if (!root)
        return nullptr;
    if (UpperAscii(root->objectName().toStdString()) == upper)
        return root;
    for (TScriptControl* c : root->findChildren<TScriptControl*>())
        if (UpperAscii(c->objectName().toStdString()) == upper)
            return c;
    return nullptr;
}

// The form of a form class made now (or found made): shown, handlers bound, OnCreate called.
TScriptControl* MakeForm(TScriptHost& host, const TValue& moduleValue, const std::string& className)
{
    // The value must hold a TScriptModule. A form already made and still alive is returned as it
    // is, and one that has been deleted is made again. An empty class name means the next form
    // file whose class has no entry yet, which is how ShowFormsOf walks them.
    auto* module = static_cast<TScriptModule*>(moduleValue.Obj());
    const std::string wanted = UpperAscii(className);
    if (auto made = module->Forms.find(wanted); made != module->Forms.end() && made->second)
        return made->second;
    if (!module->Program)
        return nullptr;
    for (const std::string& text : module->Program->Forms()) {
        std::optional<TDfmObject> root = TDfmReader(text).ReadRoot();
        if (!root || (!wanted.empty() && UpperAscii(root->Class) != wanted))
            continue;
        if (wanted.empty() && module->Forms.count(UpperAscii(root->Class)))
            continue;
        TScriptControl* window = BuildForm(text, host.Server(), host.Server());
        if (!window)
            return nullptr;
        // The entry is stored before handlers run. A CreateForm for the same class made from
        // within OnCreate therefore finds this form.
        module->Forms[UpperAscii(root->Class)] = window;
        // The handler closure holds the host only through a QPointer, so handlers that fire after
        // the host is gone do nothing. Each handler gets its sender's object as its one argument.
        QPointer<TScriptHost> hostGuard(&host);
        auto call = [hostGuard, moduleValue](TScriptControl* sender, const std::string& routine) {
            if (hostGuard)
                hostGuard->CallFunction(moduleValue, routine, {ObjectFor(sender)});
        };
        window->CallHandler = call;
        for (TScriptControl* c : window->findChildren<TScriptControl*>())
            c->CallHandler = call;
        // The form becomes a global under its object name before it is shown and before OnCreate
        // runs, so OnCreate can already refer to it.
        module->Program->SetGlobal(root->Name, ObjectFor(window));
        window->Show();
        if (auto create = window->Handlers.find("ONCREATE"); create != window->Handlers.end())
            call(window, create->second);
        return window;
    }
    return nullptr;
}

class TApplicationObject : public TScriptObject
{
public:
    // Initialize, Run and Terminate do nothing and return an empty value.
    const TScriptClass* Class() const override { return FormLibrary().FindClass("TAPPLICATION"); }
};

} // namespace

TScriptControl* BuildForm(const std::string& formText, QObject* parent, TServerForm* server)
{
    std::optional<TDfmObject> root = TDfmReader(formText).ReadRoot();
    if (!root)
        return nullptr;
    auto* window = new TScriptControl(TScriptControl::gkWindow, parent, server);
    // Attribute 12 is set before Apply, so a BorderStyle in the file replaces it. The root's own
    // On... handlers end up in the window's Handlers.
    window->SetAttribute(12, 2); // a form can be sized unless its file says otherwise
    Apply(*window, *root);
    BuildControls(*window, *root, server);
    return window;
}

TValue ApplicationObject()
{
    // A new object on each call.
    return TValue::Object(new TApplicationObject);
}

TValue FormMember(TScriptModule& module, const std::string& upperName)
{
    // Forms are searched in the order of their upper-cased class names, and the first named match
    // wins. A deleted form is skipped. The result is an empty value when nothing matches.
    for (auto& [cls, window] : module.Forms)
        if (TScriptControl* c = FindByName(window.data(), upperName))
            return ObjectFor(c);
    return TValue();
}

void ShowFormsOf(TScriptHost& host, const TValue& moduleValue)
{
    auto* module = static_cast<TScriptModule*>(moduleValue.Obj());
    if (!module->Program)
        return;
    // Makes one form per call with an empty class name. With two form files A and B, the first
    // call makes A, and the second passes over A because it is already in Forms and makes B. The
    // walk stops at the first call that makes nothing.
    for (size_t i = 0; i < module->Program->Forms().size(); ++i)
        if (!MakeForm(host, moduleValue, ""))
            break;
}

namespace {

void AddFormClasses(TScriptLibrary& lib, TScriptClass& control)
{
    // What form programs use of their controls.
    auto number = [&](const char* name, int TScriptControl::*field) {
        // One getter and setter pair serves all four fields through a pointer to member. The
        // setter clamps like ArgInt and emits Changed.
        control.AddProperty(name, 0, [field](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(Live(o).*field)); },
                            [field](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) {
                                Live(o).*field = int(std::clamp<int64_t>(v.AsInt(), -100000, 100000));
                                Q_EMIT Live(o).Changed();
                            });
    };
    number("Left", &TScriptControl::Left);
    number("Top", &TScriptControl::Top);
    number("Width", &TScriptControl::Width);
    number("Height", &TScriptControl::Height);
    auto flag = [&](const char* name, int attribute) {
        control.AddProperty(name, 0, [attribute](TScriptRun&, TScriptObject* o, TArgs) {
            // A missing or zero attribute reads as False. The setter goes through SetAttribute, so
            // Checked on a button is ignored, since buttons lack attribute 8.
            return TValue(Live(o).Attribute(attribute).value_or(0) != 0);
        }, [attribute](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { Live(o).SetAttribute(attribute, v.AsBool()); });
    };
    flag("Enabled", 6);
    flag("Visible", 7);
    flag("Checked", 8);
    // ItemIndex is written through SetSelection, so an out-of-range value becomes -1.
    control.AddProperty("ItemIndex", 0, [](TScriptRun&, TScriptObject* o, TArgs) { return TValue(int64_t(Live(o).Selection)); },
                        [](TScriptRun&, TScriptObject* o, TArgs, const TValue& v) { Live(o).SetSelection(int(v.AsInt())); });
    // Form1.Button1: the controls of a form by name.
    control.DynamicMember = [](TScriptObject* o, const std::string& upper, TValue& value) {
        // When the control's own name matches, false is returned. Because the root is checked
        // first, a descendant with that same name is not found either.
        TScriptControl* found = FindByName(&Live(o), upper);
        if (!found || found == &Live(o))
            return false;
        value = ObjectFor(found);
        return true;
    };

    // TApplication lives in unit Forms, separate from the NSLScript routines.
    TScriptClass& app = lib.AddClass("Forms", "TApplication");
    app.AddMethod("Initialize", 0, 0, [](TScriptRun&, TScriptObject*, TArgs) { return TValue(); });
    app.AddMethod("Run", 0, 0, [](TScriptRun&, TScriptObject*, TArgs) { return TValue(); });
    app.AddMethod("Terminate", 0, 0, [](TScriptRun&, TScriptObject*, TArgs) { return TValue(); });
    app.AddMethod("CreateForm", 2, 2, [](TScriptRun& run, TScriptObject*, TArgs a) {
        // The run's Host must be the script module, and it must still have its server window.
        auto* module = static_cast<TScriptModule*>(run.Host);
        if (!module || !module->Server)
            ScriptError("The server window of this script is gone");
        // The module gets one more reference before it is wrapped in the value that MakeForm and
        // the form's handlers keep.
        module->AddRef();
        const TValue moduleValue = TValue::Object(module);
        TScriptControl* form = MakeForm(*TScriptHost::Of(module->Server), moduleValue, a[0].AsString());
        if (!form)
            ScriptError("No form file for the form class '" + a[0].AsString() + "'");
        // The second argument is a var parameter, because mask 2 sets bit 1. Assigning here writes
        // the form into the script's variable. A class with no form file is a script error.
        a[1] = ObjectFor(form);
        return TValue();
    }, 2u);
}

} // namespace
