// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Console.h"

#include "platform/ErrorTrap.h"
#include "platform/StandardFiles.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Cli {

ConsoleStream::ConsoleStream(std::FILE *file) : m_file(file), m_terminal(Platform::IsTerminal(file)) {}

bool ConsoleStream::Write(const QString &text)
{
    if (!Flush())
        return false;
    return WriteBytes(text.toLocal8Bit());
}

bool ConsoleStream::WriteSoon(const QString &text)
{
    if (m_terminal)
        return Write(text);
    if (m_ended)
        return false;
    if (m_kept.isEmpty())
        m_written.start();
    m_kept += text.toLocal8Bit();
    if (m_kept.size() >= 64 * 1024 || m_written.elapsed() >= 1000)
        return Flush();
    return true;
}

bool ConsoleStream::Flush()
{
    if (m_kept.isEmpty())
        return !m_ended;
    const QByteArray kept = std::exchange(m_kept, QByteArray());
    return WriteBytes(kept);
}

bool ConsoleStream::WriteBytes(const QByteArray &bytes)
{
    if (m_ended)
        return false;
    const auto size = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, m_file) != size || std::fflush(m_file) != 0)
        m_ended = true;
    return !m_ended;
}

ConsoleStream &ConsoleStream::Out()
{
    static ConsoleStream out(stdout);
    return out;
}

ConsoleStream &ConsoleStream::Err()
{
    static ConsoleStream err(stderr);
    return err;
}

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void AppendEscaped(QString &shown, char32_t c)
{
    static const char *const named[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
    if (c >= 0x07 && c <= 0x0D)
        shown += QLatin1String(named[c - 0x07]);
    else if (c < 0x80)
        shown += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    else
        shown += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

// The length of the UTF-8 sequence that `lead` starts, 0 for a byte that
// cannot start one.
int SequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

QString ShowName(const QByteArray &name)
{
    // Most names are plain printable ASCII, shown as they are.
    if (std::all_of(name.cbegin(), name.cend(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return QString::fromLatin1(name);
    QString shown;
    qsizetype i = 0;
    while (i < name.size()) {
        const uchar lead = static_cast<uchar>(name[i]);
        const int length = SequenceLength(lead);
        if (length > 0 && i + length <= name.size()) {
            // A sequence is text when it decodes to one character that
            // encodes back to the same bytes (no overlong forms, no surrogates).
            const QByteArray sequence = name.mid(i, length);
            const QString character = QString::fromUtf8(sequence);
            if (character.toUtf8() == sequence) {
                const char32_t c = character.toUcs4().value(0);
                if (IsControl(c))
                    AppendEscaped(shown, c);
                else
                    shown += character;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

QString ShowName(const QString &name) { return ShowName(QFile::encodeName(name)); }

QStringList ShowNames(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names)
        shown << ShowName(name);
    return shown;
}

QString ConsoleText(const QString &text)
{
    const QString lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList shown;
    for (const QString &line : lines.split(QLatin1Char('\n')))
        shown << ShowName(line);
    return shown.join(QLatin1Char('\n'));
}

ConsoleProgressBar::ConsoleProgressBar(ConsoleStream &out) : m_out(out) {}

ConsoleProgressBar::~ConsoleProgressBar()
{
    if (m_lineOpen)
        m_out.Write(QStringLiteral("\n"));
    m_out.Flush();
}

void ConsoleProgressBar::SetValue(double value)
{
    const bool changed = std::lround(value) != std::lround(m_value);
    m_value = value;
    if (changed && m_out.IsTerminal())
        Show();
}

void ConsoleProgressBar::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Show();
}

void ConsoleProgressBar::Show()
{
    // The idle caption means the run is over: leave no progress line behind.
    if (m_text == QLatin1String("Progress Bar")) {
        if (m_lineOpen)
            m_out.Write(QStringLiteral("\r\033[K"));
        m_lineOpen = false;
        m_out.Flush();
        return;
    }
    // Not a line for every photo of a long run: a line when the percentage
    // moves (so a short run still names each photo) or a new kind of step
    // begins ("Reading dates...", then "Processing: ..."), and on a terminal
    // a redraw a few times a second between.
    const long percent = std::lround(m_value);
    const QString kind = m_text.section(QLatin1Char(':'), 0, 0);
    if (percent == m_shownPercent && kind == m_shownKind && !(m_out.IsTerminal() && m_shown.hasExpired(RedrawMs)))
        return;
    m_shown.start();
    m_shownPercent = percent;
    m_shownKind = kind;
    // The caption carries a file name: shown escaped, it stays on its line.
    const QString line = QStringLiteral("[%1%] %2").arg(percent, 3).arg(ShowName(m_text));
    if (m_out.IsTerminal()) {
        // Rewrite the line in place; clear what a longer caption left.
        m_out.Write(QStringLiteral("\r") + line + QStringLiteral("\033[K"));
        m_lineOpen = true;
    } else {
        m_out.WriteSoon(line + QLatin1Char('\n'));
    }
}

Platform::Answer ConsoleDialogs::MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon,
                                            const QString &title)
{
    if (title == QLatin1String(Platform::ErrorReportTitle))
        ConsoleStream::Err().Write(QStringLiteral("\n%1: %2\n").arg(title, ConsoleText(text)));
    else
        m_messages << text;
    return buttons == Platform::Buttons::YesNo ? Platform::Answer::No : Platform::Answer::Ok;
}

} // namespace Cli
