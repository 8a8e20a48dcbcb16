// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CodePage.h"

#include <QList>
#include <QStringView>

#include <array>

namespace Platform {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned positions map to the
// C1 control of the same value, as Windows' conversion does.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Characters below 0x80 and from 0xA0 to 0xFF have the same code in Windows-1252 as their code
// point, so they pass straight through; any other character is looked up in the 32-entry table and
// gives 0x80 plus its index, or '?' (63) when it is not there, so U+00E9 gives 0xE9.
int Code1252(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<int>(ch);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == ch)
            return 0x80 + i;
    return '?';
}

// Only bytes 0x80-0x9F go through the table; every other byte is its own code point, which makes
// this the inverse of Code1252 for every code Code1252 returns.
char32_t Char1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kHigh1252[b - 0x80];
    return b;
}

} // namespace

CodePage HostCodePage()
{
#ifdef Q_OS_WIN
    return CodePage::Windows1252;
#else
    return CodePage::Utf8;
#endif
}

QByteArray Encode(const QString &text, CodePage cp)
{
    if (cp == CodePage::Utf8)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    // Going by UCS-4 makes a character outside the BMP one code, so it becomes a single '?' byte
    // rather than one for each of its surrogates.
    for (char32_t ch : text.toUcs4())
        out.append(static_cast<char>(Code1252(ch)));
    return out;
}

QString Decode(const QByteArray &bytes, CodePage cp)
{
    if (cp == CodePage::Utf8)
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    // Each byte becomes exactly one QChar, so the text has as many characters as the input has
    // bytes; the table holds only BMP values, so char16_t can hold every result.
    for (char b : bytes)
        out.append(QChar(static_cast<char16_t>(Char1252(static_cast<unsigned char>(b)))));
    return out;
}

int AnsiCode(char32_t ch, CodePage cp) { return cp == CodePage::Utf8 ? static_cast<int>(ch) : Code1252(ch); }

bool IsControlCode(char32_t ch, CodePage cp)
{
    const int code = AnsiCode(ch, cp);
    // Under Windows-1252 a character the table maps into 0x80-0x9F counts as a control, since its
    // code lands in 128-159, while one the code page lacks gives 63 and does not.
    return (code >= 0 && code <= 31) || (code >= 127 && code <= 159);
}

} // namespace Platform
