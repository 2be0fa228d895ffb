/*
 * Free helpers the views call while building and running their windows. Each works only on the
 * widget, menu or output passed in and keeps no state, except the wheel remainder that the caller
 * owns and passes back on every event. Profile values are read through the cached ini of the named
 * profile, and menu-bar placement goes through the view's top-level QMainWindow.
 */
#include "ui/views/ViewParts.h"

#include "output/TextScroller.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "ui/platform/Colours.h"
#include "ui/platform/OutputFont.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/SpellHighlighter.h"
#include "ui/views/TextScrollerWidget.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QWheelEvent>

QAction* AddMenuItem(QMenu* menu, const char* name, const QString& text, QObject* context, std::function<void()> run)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    // run is moved into the lambda, so the action's connection owns the callable; context ties the
    // connection to that object's lifetime.
    if (run)
        QObject::connect(action, &QAction::triggered, context, [run = std::move(run)] { run(); });
    else
        action->setEnabled(false);
    return action;
}

QColor ProfileColour(const std::string& profile, TColourSlot slot, const QPalette& palette)
{
    // ColourOf(slot) is the fallback when the profile has no entry; ResolveColour then turns the
    // stored value into a QColor against the palette.
    return ResolveColour(IniCached(profile)->ReadColour("Colors", TColourScheme::SlotName(slot), ColourOf(slot)),
                         palette);
}

void StyleInputLine(TInputLineWidget* input, const std::string& profile, int heightAdjust, const TWindowHost* mainForm)
{
    TFontDesc font;
    ReadFontSetting(font, profile, "Input");
    input->setFont(OutputQFont(font, font.Style));
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, ProfileColour(profile, clInputBG, palette));
    palette.setColor(QPalette::Text, ProfileColour(profile, clInputFG, palette));
    input->setPalette(palette);
    input->SetHeightAdjust(heightAdjust);
    // Only layout style 1 gives the sunken panel; any other style, or no main window, gives no
    // frame at all.
    const bool sunken = mainForm && mainForm->Layout.Style == 1;
    input->setFrameShape(sunken ? QFrame::StyledPanel : QFrame::NoFrame);
    input->setFrameShadow(QFrame::Sunken);
    // Spell checking costs nothing until a word is first checked.
    auto ini = IniCached(profile);
    input->Spelling()->SetEnabled(ini->ReadBool("Spelling", "Enabled", true), ini->ReadString("Spelling", "Language", ""));
}

bool MouseFixWheel(QEvent* event, TTextScroller& output, int& rest)
{
    if (event->type() != QEvent::Wheel)
        return false;
    // Deltas add up across events: rest 80 plus a delta of 80 is 160, so one step of 120 goes to
    // Wheel and 40 waits for the next event; a single delta of 360 gives three calls.
    rest += static_cast<QWheelEvent*>(event)->angleDelta().y();
    while (rest >= 120 || rest <= -120) {
        const int step = rest > 0 ? 120 : -120;
        output.Wheel(step, 2);
        rest -= step;
    }
    // True even when no full notch has built up yet, so a partial turn is still taken.
    return true;
}

void ShowInMenuBar(QWidget* view, QMenu* menu, bool show)
{
    auto* main = qobject_cast<QMainWindow*>(view->window());
    if (!main)
        return;
    QMenuBar* bar = main->menuBar();
    QAction* entry = menu->menuAction();
    if (!show) {
        bar->removeAction(entry);
        return;
    }
    // Already shown: left where it is.
    if (bar->actions().contains(entry))
        return;
    QAction* before = nullptr;
    // The last action titled "&Window" wins; with none, before stays null and the menu goes to the
    // end of the bar.
    for (QAction* a : bar->actions())
        if (a->text() == QStringLiteral("&Window"))
            before = a;
    bar->insertAction(before, entry);
}

void AddFindShortcut(QWidget* view, TTextScrollerWidget* output)
{
    // Parented to view, so the shortcut lives and dies with it; WidgetWithChildrenShortcut lets it
    // fire while focus is anywhere inside the view.
    auto* find = new QShortcut(QKeySequence::Find, view, output, &TTextScrollerWidget::OpenFindBar,
                               Qt::WidgetWithChildrenShortcut);
    find->setObjectName(QStringLiteral("FindShortcut"));
}
