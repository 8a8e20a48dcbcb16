// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Platform {

// Lets large blocks (the lists of a run over hundreds of thousands of
// photos) go back to the system as soon as they are freed, instead of
// staying in the heap where later small strings scatter over them. Called
// once, first thing in main().
void ReturnLargeBlocksWhenFreed();

// Gives the whole free pages inside the heap back to the system, after a
// run's step that freed much.
void ReturnFreeMemory();

} // namespace Platform
