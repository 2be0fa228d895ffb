/*
 * Holds the process-wide interpreter factory and remembers the window a line was last typed in.
 * The factory must be installed before any server window calls CreateInterpreter; otherwise the
 * program stops with a fatal error.
 */
#include "windows/ServerLink.h"

#include "windows/NimbalForm.h"

#include <QtGlobal>

namespace {
TServerLink::TInterpreterFactory& Factory()
{
    // A function-local static exists from its first use, whatever order static objects are
    // initialised in.
    static TServerLink::TInterpreterFactory factory;
    return factory;
}
} // namespace

TServerLink::TServerLink(TServerForm* form, TNimbalForm* window, const std::string& profile)
    : Profile(profile), Settings(form), FForm(form), FWindow(window)
{
}

TServerLink::~TServerLink() = default;

void TServerLink::SetInterpreterFactory(TInterpreterFactory factory)
{
    Factory() = std::move(factory);
}

void TServerLink::CreateInterpreter()
{
    if (!Factory())
        qFatal("A server window was made before the command interpreter was installed");
    Factory()(*this);
}

void TServerLink::NoteTyped(TNimbalForm* window)
{
    FTyped = window;
}

TNimbalForm* TServerLink::TypedWindow() const
{
    // QPointer becomes null once the window object is destroyed; the Closed check also hides a
    // window that is closed but not yet deleted.
    auto* window = static_cast<TNimbalForm*>(FTyped.data());
    return window && !window->Closed() ? window : nullptr;
}
