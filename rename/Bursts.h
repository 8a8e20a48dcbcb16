// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rename/Plan.h"

#include <QList>

#include <functional>

namespace Rename {

// Numbers the photos of one stamp in shooting order: among the renamed or
// copied steps of `plan` (in list order) whose names come from the same
// stamp path, the names they were given are handed out again by sub-second
// (`subSecondOf`, microseconds, -1 for none: the start of the second), then
// list order. Photos that keep their names are left alone, and so are
// photos with companions (their group was found free under its number) and a name
// that a listed file holds before the run (it is free only once that file
// has moved): every name handed out is free from the start of the run, so a
// run that follows the plan in list order finds each one free at its turn.
// `subSecondOf` is asked only about photos that share a stamp with another.
void OrderBursts(QList<Step> &plan, const Planner &planner, const std::function<int(const QString &)> &subSecondOf);

} // namespace Rename
