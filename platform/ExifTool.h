#pragma once

#include <QString>

#include <optional>

namespace Platform {

// What the user is told when ExifTool cannot be found or started.
QString ExifToolMissingMessage();

// The ExifTool program to run: FERROWYN_EXIFTOOL when set (a path, or a name
// looked up on PATH), else "exiftool" on PATH. nullopt when there is none
// that can be executed.
std::optional<QString> FindExifTool();

} // namespace Platform
