// Opening the item window.
#include "platform/NotReady.h"
#include "test/Commands.h"

void openItemWindow() { notReady(); }
