// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace Platform {

// The short product name that every message box without a title of its own carries.
QString ApplicationTitle();

enum class Icon {
    None,
    Information,
    Warning,
    Critical,
    Question
};
enum class Buttons {
    Ok,
    YesNo
};
enum class Answer {
    Ok,
    Yes,
    No
};

// Every message box, input box and picker the program shows goes through
// this interface, so that tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An empty title stands for the application title.
    virtual Answer MessageBox(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                              const QString &title = QString()) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> InputBox(const QString &prompt, const QString &title,
                                            const QString &defaultText) = 0;
    // The chosen files, empty when cancelled.
    virtual QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) = 0;
    // The chosen folder, empty when cancelled.
    virtual QString PickFolder(const QString &title, const QString &startFolder) = 0;
    // A message with an OK button that does not wait to be closed: the
    // program goes on (a run keeps running) while it is open. Where nothing
    // can stay open, it is a plain message box.
    virtual void ShowNotice(const QString &text, const QString &title = QString())
    {
        MessageBox(text, Buttons::Ok, Icon::None, title);
    }
    // A Yes/No question whose default button (the one Return presses) is No.
    virtual Answer AskDefaultNo(const QString &text, const QString &title = QString())
    {
        return MessageBox(text, Buttons::YesNo, Icon::None, title);
    }
};

// Answers from queues and records what was shown; nothing opens.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "message", "notice", "input", "files", "folder"
        QString text; // a folder picker's start folder, a file picker's filter
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString defaultText = QString(); // an input box's default answer
    };

    // Answers are used in order; when a queue is empty a message box answers
    // Ok (or No for Yes/No), an input box cancels, a picker cancels.
    void QueueAnswer(Answer answer) { m_answers.push_back(answer); }
    void QueueInput(std::optional<QString> input)
    {
        m_inputs.push_back({input.has_value(), input.value_or(QString())});
    }
    void QueueFiles(QStringList files) { m_files.push_back(std::move(files)); }
    void QueueFolder(QString folder) { m_folders.push_back(std::move(folder)); }

    const QList<Shown> &History() const { return m_shown; }
    QStringList MessageTexts() const;
    // The folders the folder pickers opened at, in order.
    QStringList StartFolders() const;
    void ClearHistory() { m_shown.clear(); }

    Answer MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) override;
    QString PickFolder(const QString &title, const QString &startFolder) override;
    void ShowNotice(const QString &text, const QString &title = QString()) override;

private:
    QList<Shown> m_shown;
    std::deque<Answer> m_answers;
    struct Input {
        bool given;
        QString text;
    };
    std::deque<Input> m_inputs;
    std::deque<QStringList> m_files;
    std::deque<QString> m_folders;
};

} // namespace Platform
