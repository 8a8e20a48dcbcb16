#include "app/cli/Console.h"

#include "platform/ErrorTrap.h"

#include <cmath>
#include <unistd.h>

namespace Cli {

QString ConsoleText(const QString &text)
{
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

ConsoleProgressBar::ConsoleProgressBar(std::FILE *out) : m_out(out), m_terminal(::isatty(fileno(out)) == 1) {}

ConsoleProgressBar::~ConsoleProgressBar()
{
    if (m_lineOpen)
        std::fputs("\n", m_out);
}

void ConsoleProgressBar::SetValue(double value)
{
    const bool changed = std::lround(value) != std::lround(m_value);
    m_value = value;
    if (changed && m_terminal)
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
            std::fputs("\r\033[K", m_out);
        m_lineOpen = false;
        std::fflush(m_out);
        return;
    }
    const QByteArray line = QStringLiteral("[%1%] %2").arg(std::lround(m_value), 3).arg(m_text).toLocal8Bit();
    if (m_terminal) {
        // Rewrite the line in place; clear what a longer caption left.
        std::fprintf(m_out, "\r%s\033[K", line.constData());
        m_lineOpen = true;
    } else {
        std::fprintf(m_out, "%s\n", line.constData());
    }
    std::fflush(m_out);
}

Platform::Answer ConsoleDialogs::MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon,
                                            const QString &title)
{
    if (title == QLatin1String(Platform::ErrorReportTitle)) {
        std::fprintf(stderr, "\n%s: %s\n", qPrintable(title), qPrintable(ConsoleText(text)));
    } else {
        m_messages << text;
    }
    return buttons == Platform::Buttons::YesNo ? Platform::Answer::No : Platform::Answer::Ok;
}

} // namespace Cli
