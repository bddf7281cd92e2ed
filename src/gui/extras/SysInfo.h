// Finding and starting a system-information viewer.
#pragma once

#include <QString>
#include <QStringList>

// Viewers looked for on PATH, in this order, when the setting names none.
QStringList knownSysInfoViewers();
// The viewer to start: the setting SystemInfoViewer, else the first known viewer on PATH; "" = none.
QString findSysInfoViewer();
// Starts it; false when there is none or it cannot be started.
bool startSysInfoViewer();
