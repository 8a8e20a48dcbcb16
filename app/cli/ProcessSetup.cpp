// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ProcessSetup.h"

#include "app/cli/Console.h"
#include "platform/Signals.h"
#include "platform/StandardFiles.h"
#include "platform/TempFolder.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"

#include <cstdlib>

namespace Cli {

// Thin wrappers pass process setup to the platform layer and the date readers. EndOnSignals joins
// them: a stop signal that its callback does not claim stops ExifTool, removes the private temp
// folders, reports, and ends the program with status 130.
void OpenMissingStandardFiles() { Platform::OpenMissingStandardFiles(); }

void SurviveBrokenPipes() { Platform::SurviveBrokenPipes(); }

void StopReadingDates()
{
    Rename::StopWaitingProcesses();
    Rename::StopExifToolSessions();
}

void EndOnSignals(std::function<bool()> onStop)
{
    Platform::OnStopSignals([onStop = std::move(onStop)] {
        if (onStop && onStop())
            return;
        StopReadingDates();
        Platform::RemovePrivateTempFolders();
        ConsoleStream::Err().Write(QStringLiteral("\nferrowyn-cli: stopped\n"));
        // _Exit runs no destructors or exit handlers, which is why the cleanup is done by hand
        // just above.
        std::_Exit(130);
    });
}

} // namespace Cli
