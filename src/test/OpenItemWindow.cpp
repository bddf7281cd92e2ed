// Opening the item window.
#include "shell/WindowRegistry.h"
#include "test/Commands.h"
#include "test/frmmmpi1.h"

void openItemWindow() { WindowRegistry::open<frmmmpi1>(); }
