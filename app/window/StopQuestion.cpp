// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/StopQuestion.h"

bool AskToStopRun(Platform::Dialogs &dialogs)
{
    // A Return pressed out of habit keeps the run going.
    return dialogs.AskDefaultNo(QString::fromLatin1(StopQuestionText)) == Platform::Answer::Yes;
}
