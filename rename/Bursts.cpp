// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/Bursts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Rename {

void OrderBursts(QList<Step> &plan, const Planner &planner, const std::function<int(const QString &)> &subSecondOf)
{
    // A listed file's own name is free only after it moved, and a folder may
    // ignore case: such names stay with the step that got them.
    QSet<QString> held;
    held.reserve(plan.size());
    for (const Step &step : std::as_const(plan))
        held.insert(step.source.toCaseFolded());
    QHash<QString, QList<qsizetype>> byStamp;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const Step &step = plan[i];
        // A photo with companions keeps the number its group was found free
        // under: another number's names were not looked up for its members.
        if ((step.kind == Step::Renamed || step.kind == Step::Copied) && step.companions.isEmpty()
            && !held.contains(step.target.toCaseFolded()))
            byStamp[planner.StampPath(step)].append(i);
    }
    for (auto group = byStamp.cbegin(); group != byStamp.cend(); ++group) {
        const QList<qsizetype> &members = group.value(); // in list order, as their names were found
        if (members.size() < 2)
            continue;
        struct Shot {
            int subSecond;
            qsizetype item;
        };
        QList<Shot> shots;
        QStringList names;
        for (const qsizetype i : members) {
            shots.append({std::max(0, subSecondOf(plan[i].source)), i});
            names.append(plan[i].target);
        }
        std::stable_sort(shots.begin(), shots.end(),
                         [](const Shot &a, const Shot &b) { return a.subSecond < b.subSecond; });
        for (qsizetype k = 0; k < shots.size(); ++k)
            plan[shots[k].item].target = names[k];
    }
}

} // namespace Rename
