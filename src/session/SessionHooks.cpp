/*
 * Hands out the single shared hook table, built on first use and kept until the program ends, so
 * every server window sees the same hooks.
 */
#include "session/SessionHooks.h"

TSessionHooks& SessionHooks()
{
    static TSessionHooks hooks;
    return hooks;
}
