// What a command that is not built yet says.
#pragma once

#include "gui/kit/Dialogs.h"

inline void notReady() { Dialogs::message(nullptr, QStringLiteral("此功能尚未完成。")); }
