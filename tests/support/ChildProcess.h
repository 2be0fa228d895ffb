#pragma once

#include <QProcess>

// Helpers for the real servers and proxies tests start.

// A port nobody listens on at this moment (the caller binds it soon after).
quint16 FreeLocalPort();
// The child gets SIGTERM when the test process dies (Linux), so no server outlives its test.
void StopChildWithParent(QProcess& process);
// SIGTERM, then SIGKILL if it does not end in time.
void StopProcess(QProcess& process);
