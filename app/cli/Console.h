#pragma once

#include "platform/Dialogs.h"
#include "platform/ProgressBar.h"

#include <cstdio>

namespace Cli {

// The run's progress bar on standard error: one updating line on a
// terminal, a plain line per caption otherwise.
class ConsoleProgressBar : public Platform::ProgressBar {
public:
    explicit ConsoleProgressBar(std::FILE *out);
    ~ConsoleProgressBar() override;

    double Value() const override { return m_value; }
    void SetValue(double value) override;
    QString Text() const override { return m_text; }
    void SetText(const QString &text) override;

private:
    void Show();

    std::FILE *m_out;
    bool m_terminal;
    bool m_lineOpen = false;
    double m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
};

// Message boxes as text: error reports go straight to standard error; other
// messages are kept for the caller, who knows where they belong. Questions
// answer No, pickers cancel: the command line asks nothing.
class ConsoleDialogs : public Platform::Dialogs {
public:
    Platform::Answer MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon icon,
                                const QString &title) override;
    std::optional<QString> InputBox(const QString &, const QString &, const QString &) override { return {}; }
    QStringList PickFiles(const QString &, const QString &, const QString &) override { return {}; }
    QString PickFolder(const QString &, const QString &) override { return {}; }

    const QStringList &Messages() const { return m_messages; }

private:
    QStringList m_messages;
};

// Console text: CR LF and lone CR become line ends.
QString ConsoleText(const QString &text);

} // namespace Cli
