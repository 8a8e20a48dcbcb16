// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgressBar.h"

namespace Platform {

void MemoryProgressBar::SetText(const QString &text)
{
    m_text = text;
    // A caption is kept only when it differs from the last one kept.
    if (m_captions.isEmpty() || m_captions.constLast() != text)
        m_captions << text;
}

} // namespace Platform
