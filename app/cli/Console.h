// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"
#include "platform/ProgressBar.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace Cli {

// A standard stream that is written until a write fails. A failed write
// means the reader has gone (a closed pipe, a full disk): from then on the
// stream is left alone, so the end of the output never ends the run.
class ConsoleStream {
public:
    explicit ConsoleStream(std::FILE *file);

    // False once the output has ended. Whatever WriteSoon kept goes first.
    bool Write(const QString &text);
    // On a terminal the same as Write. Otherwise the text is kept and
    // written with later text, in pieces of up to 64 KiB and at least once a
    // second: a file or pipe reading a long run's progress is not written to
    // once a photo.
    bool WriteSoon(const QString &text);
    // Writes what WriteSoon kept.
    bool Flush();
    bool IsTerminal() const { return m_terminal; }
    bool Ended() const { return m_ended; }

    static ConsoleStream &Out(); // standard output
    static ConsoleStream &Err(); // standard error

private:
    bool WriteBytes(const QByteArray &bytes);

    std::FILE *m_file;
    bool m_terminal;
    bool m_ended = false;
    QByteArray m_kept;       // by WriteSoon, not written yet
    QElapsedTimer m_written; // since the kept text was last written
};

// A file name or path as the console shows it. Control characters (codes 0
// to 31 and 127 to 159), which could move the cursor, clear the screen or
// hide lines, are shown as escapes such as \n or \x1b; bytes that are not
// UTF-8 text are shown as \xNN. Everything else is shown as it is.
QString ShowName(const QByteArray &name);
QString ShowName(const QString &name);
QStringList ShowNames(const QStringList &names);

// Message text for the console: CR LF and lone CR become line ends, and
// every other control character is escaped as in ShowName().
QString ConsoleText(const QString &text);

// The run's progress bar on standard error: one updating line on a
// terminal, a plain line per caption otherwise (written in pieces, see
// ConsoleStream::WriteSoon).
class ConsoleProgressBar : public Platform::ProgressBar {
public:
    explicit ConsoleProgressBar(ConsoleStream &out);
    ~ConsoleProgressBar() override;

    double Value() const override { return m_value; }
    void SetValue(double value) override;
    QString Text() const override { return m_text; }
    void SetText(const QString &text) override;

private:
    void Show();

    ConsoleStream &m_out;
    bool m_lineOpen = false;
    double m_value = 0;
    QString m_text = QStringLiteral("Progress Bar");
    // When the line was last written, and at what percentage.
    QElapsedTimer m_shown;
    long m_shownPercent = -1;
    QString m_shownKind;
    static constexpr qint64 RedrawMs = 100;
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

} // namespace Cli
