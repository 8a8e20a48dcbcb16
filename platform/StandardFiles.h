// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

namespace Platform {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file or pipe the program opens later takes its place
// and receives text meant for standard output or error. Call it first.
void OpenMissingStandardFiles();

// Whether `file` (stdout, stderr...) writes to a terminal.
bool IsTerminal(std::FILE *file);

} // namespace Platform
