// StartTest.
#include "platform/NotReady.h"
#include "test/Commands.h"

void StartTest() { notReady(); }
