// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/CompactDate.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Rename {

CompactDate::CompactDate(const std::optional<QString> &date)
{
    if (!date)
        return;
    // Only text of at most ShortLength characters, each at most 0xff, survives being narrowed to
    // one byte per character and read back as Latin-1 by Value.
    const bool fits = date->size() <= ShortLength
                      && std::all_of(date->cbegin(), date->cend(), [](QChar c) { return c.unicode() <= 0xff; });
    if (fits) {
        std::transform(date->cbegin(), date->cend(), m_bytes, [](QChar c) { return static_cast<char>(c.unicode()); });
        m_length = static_cast<qint8>(date->size());
    } else {
        // Otherwise the bytes hold the pointer itself, and LongDate marks them as owning that
        // string.
        const QString *copy = new QString(*date);
        std::memcpy(m_bytes, &copy, sizeof copy);
        m_length = LongDate;
    }
}

CompactDate::CompactDate(const CompactDate &other) : m_length(other.m_length)
{
    // A long date gets its own heap copy, so each object deletes only the string it owns.
    if (m_length == LongDate) {
        const QString *copy = new QString(*other.Long());
        std::memcpy(m_bytes, &copy, sizeof copy);
    } else {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    }
}

CompactDate::CompactDate(CompactDate &&other) noexcept
{
    // The pointer, if any, passes over as raw bytes; marking the source NoDate keeps its
    // destructor from deleting it too.
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    m_length = std::exchange(other.m_length, NoDate);
}

CompactDate &CompactDate::operator=(const CompactDate &other)
{
    // Copying into a temporary and moving it in lets the move assignment release the old long
    // string.
    if (this != &other)
        *this = CompactDate(other);
    return *this;
}

CompactDate &CompactDate::operator=(CompactDate &&other) noexcept
{
    if (this != &other) {
        Release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        m_length = std::exchange(other.m_length, NoDate);
    }
    return *this;
}

CompactDate::~CompactDate() { Release(); }

void CompactDate::Release()
{
    if (m_length == LongDate)
        delete Long();
    // A second Release finds NoDate and deletes nothing.
    m_length = NoDate;
}

const QString *CompactDate::Long() const
{
    const QString *text = nullptr;
    std::memcpy(&text, m_bytes, sizeof text);
    return text;
}

std::optional<QString> CompactDate::Value() const
{
    switch (m_length) {
    case NoDate:
        return std::nullopt;
    case LongDate:
        return *Long();
    default:
        return QString::fromLatin1(m_bytes, m_length);
    }
}

bool CompactDate::Holds(const std::optional<QString> &date) const
{
    switch (m_length) {
    case NoDate:
        return !date;
    case LongDate:
        return date && *date == *Long();
    default:
        // Compares the inline bytes as Latin-1 without building a QString.
        return date && QLatin1StringView(m_bytes, m_length) == *date;
    }
}

} // namespace Rename
