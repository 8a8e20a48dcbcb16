// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace Rename {

// A photo's date, or none, in 24 bytes: a run keeps one for every listed
// photo. A date is short Latin-1 text ("2019:05:04 12:34:56"), kept in
// place; a longer or wider one is kept on the heap.
class CompactDate {
public:
    CompactDate() = default;
    explicit CompactDate(const std::optional<QString> &date);
    CompactDate(const CompactDate &other);
    CompactDate(CompactDate &&other) noexcept;
    CompactDate &operator=(const CompactDate &other);
    CompactDate &operator=(CompactDate &&other) noexcept;
    ~CompactDate();

    std::optional<QString> Value() const;
    // Whether this holds exactly `date` (or no date, as it does not).
    bool Holds(const std::optional<QString> &date) const;
    bool operator==(const CompactDate &other) const { return Value() == other.Value(); }

private:
    static constexpr int ShortLength = 23;
    static constexpr qint8 NoDate = -1;
    static constexpr qint8 LongDate = -2;

    const QString *Long() const;
    void Release();

    // The text, or the address of the long text.
    alignas(void *) char m_bytes[ShortLength] = {};
    qint8 m_length = NoDate;
};

static_assert(sizeof(CompactDate) == 24);

} // namespace Rename
