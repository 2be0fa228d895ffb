/*
 * Hands out the dialogs set through SetDialogs, or a shared headless set while none is set.
 */
#include "app/Dialogs.h"

#include "app/HeadlessDialogs.h"

namespace {
TDialogs* gDialogs = nullptr;
}

TDialogs& Dialogs()
{
    static THeadlessDialogs headless;
    return gDialogs ? *gDialogs : headless;
}

void SetDialogs(TDialogs* dialogs)
{
    gDialogs = dialogs;
}
