// The dialogs a person answers: the toolkit's message boxes and the
// program's own file chooser.
#pragma once

#include "app/dialogs.h"

Dialogs& toolkitDialogs();
