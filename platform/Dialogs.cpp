// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dialogs.h"

namespace Platform {

QString ApplicationTitle()
{
    // The product name, cut before its last space while longer than 40 characters.
    QString title = QStringLiteral("Ferrowyn");
    // Each pass drops the last space and what follows it; a title still longer than 40 characters
    // with no space left is kept whole, as the break ends the loop.
    while (title.size() > 40) {
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break;
        title.truncate(space);
    }
    return title;
}

QStringList ScriptedDialogs::MessageTexts() const
{
    QStringList texts;
    // Only message boxes count, not notices, input boxes or pickers, and in the order they were
    // shown.
    for (const Shown &s : m_shown)
        if (s.kind == QLatin1String("message"))
            texts << s.text;
    return texts;
}

Answer ScriptedDialogs::MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    // The box is recorded before it is answered, so History() lists it even when the queue is
    // empty; an unscripted Yes/No question then answers No. AskDefaultNo from the base class also
    // ends up here.
    m_shown.append({QStringLiteral("message"), text, title.isEmpty() ? ApplicationTitle() : title, icon, buttons});
    if (!m_answers.empty()) {
        const Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
}

std::optional<QString> ScriptedDialogs::InputBox(const QString &prompt, const QString &title,
                                                 const QString &defaultText)
{
    m_shown.append({QStringLiteral("input"), prompt, title.isEmpty() ? ApplicationTitle() : title, Icon::None,
                    Buttons::Ok, defaultText});
    if (m_inputs.empty())
        return std::nullopt;
    const Input input = m_inputs.front();
    m_inputs.pop_front();
    // A queued nullopt stands for a cancel: it uses up its queue entry just as a given answer
    // does.
    if (!input.given)
        return std::nullopt;
    return input.text;
}

QStringList ScriptedDialogs::PickFiles(const QString &title, const QString &, const QString &filter)
{
    // The filter is recorded as the text; the folder argument is not recorded.
    m_shown.append({QStringLiteral("files"), filter, title});
    if (m_files.empty())
        return {};
    QStringList files = m_files.front();
    m_files.pop_front();
    return files;
}

QStringList ScriptedDialogs::StartFolders() const
{
    QStringList folders;
    for (const Shown &s : m_shown)
        if (s.kind == QLatin1String("folder"))
            folders << s.text;
    return folders;
}

QString ScriptedDialogs::PickFolder(const QString &title, const QString &startFolder)
{
    m_shown.append({QStringLiteral("folder"), startFolder, title});
    if (m_folders.empty())
        return {};
    QString folder = m_folders.front();
    m_folders.pop_front();
    return folder;
}

void ScriptedDialogs::ShowNotice(const QString &text, const QString &title)
{
    // Overrides the base class's notice, which would go through MessageBox: a notice here is
    // recorded under its own kind and uses up no queued answer.
    m_shown.append({QStringLiteral("notice"), text, title.isEmpty() ? ApplicationTitle() : title});
}

} // namespace Platform
