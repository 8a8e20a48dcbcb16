// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// The single 8-bit character code notion: name cleaning, the unsupported
// character test, the sample-list scrambler and the files the program writes
// and reads all use it. Windows-1252 is the reference of the worked examples;
// UTF-8 is the POSIX host's.
enum class CodePage {
    Windows1252,
    Utf8
};

CodePage HostCodePage();

QByteArray Encode(const QString &text, CodePage cp);
QString Decode(const QByteArray &bytes, CodePage cp);

// The 8-bit code of one character: under Windows-1252 its code there, or 63
// ("?") when the code page lacks it; under UTF-8 its code point (every
// character is representable).
int AnsiCode(char32_t ch, CodePage cp);

// True for the control codes 0-31 and 127-159 (code points under UTF-8).
bool IsControlCode(char32_t ch, CodePage cp);

} // namespace Platform
