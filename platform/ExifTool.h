// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace Platform {

// What the user is told when ExifTool cannot be found or cannot run.
QString ExifToolMissingMessage();

// The ExifTool program to run: FERROWYN_EXIFTOOL when set (a path, or a name
// looked up on PATH), else "exiftool" on PATH. nullopt when there is none
// that can be executed.
std::optional<QString> FindExifTool();

// Whether `program` really runs as ExifTool: "-ver" answers with a version
// number within `timeoutMs`. A script whose interpreter is missing, for
// example, is found but does not run.
bool ExifToolRuns(const QString &program, int timeoutMs = 60000);

} // namespace Platform
