// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

// What the window asks when the user presses Escape or closes it while a
// run goes.
inline constexpr char StopQuestionText[] =
    "Stop renaming? Photos already renamed or copied keep their new names; you can take the run back afterwards.";

// Asks the question (Yes/No, No the default); true when the answer is Yes.
bool AskToStopRun(Platform::Dialogs &dialogs);
