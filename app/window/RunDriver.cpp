// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/RunDriver.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace RunDriver {

namespace {

// Calls `call` on the thread of `context` and waits until it has run there.
template <class F>
void OnWindowThread(QObject *context, F &&call)
{
    QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::BlockingQueuedConnection);
}

// The run's bar as the run's thread sees it: value and caption are kept
// here and shown on the window's bar from its own thread, the latest of
// them at a time, so a run of many photos does not flood the window.
class ThreadBar : public Platform::ProgressBar {
public:
    ThreadBar(Platform::ProgressBar &shown, QObject *context) : m_state(std::make_shared<State>()), m_context(context)
    {
        m_state->shown = &shown;
        m_state->value = shown.Value();
        m_state->text = shown.Text();
    }

    double Value() const override
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->value;
    }
    void SetValue(double value) override
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->value = value;
        }
        Post();
    }
    QString Text() const override
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->text;
    }
    void SetText(const QString &text) override
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->text = text;
        }
        Post();
    }
    double Maximum() const override { return m_maximum; }

private:
    struct State {
        std::mutex mutex;
        double value = 0;
        QString text;
        std::atomic<bool> posted = false;
        Platform::ProgressBar *shown = nullptr;
    };

    void Post()
    {
        if (m_state->posted.exchange(true))
            return;
        // The state outlives this object until the window has shown it.
        QMetaObject::invokeMethod(
            m_context,
            [state = m_state] {
                state->posted = false;
                double value;
                QString text;
                {
                    const std::lock_guard lock(state->mutex);
                    value = state->value;
                    text = state->text;
                }
                state->shown->SetValue(value);
                state->shown->SetText(text);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
    QObject *m_context;
    double m_maximum = 100;
};

// The window's dialogs, asked from the run's thread.
class ThreadDialogs : public Platform::Dialogs {
public:
    ThreadDialogs(Platform::Dialogs &dialogs, QObject *context) : m_dialogs(dialogs), m_context(context) {}

    Platform::Answer MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon icon,
                                const QString &title) override
    {
        Platform::Answer answer = Platform::Answer::Ok;
        OnWindowThread(m_context, [&] { answer = m_dialogs.MessageBox(text, buttons, icon, title); });
        return answer;
    }
    std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText) override
    {
        std::optional<QString> input;
        OnWindowThread(m_context, [&] { input = m_dialogs.InputBox(prompt, title, defaultText); });
        return input;
    }
    QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) override
    {
        QStringList files;
        OnWindowThread(m_context, [&] { files = m_dialogs.PickFiles(title, folder, filter); });
        return files;
    }
    QString PickFolder(const QString &title, const QString &startFolder) override
    {
        QString folder;
        OnWindowThread(m_context, [&] { folder = m_dialogs.PickFolder(title, startFolder); });
        return folder;
    }
    void ShowNotice(const QString &text, const QString &title) override
    {
        OnWindowThread(m_context, [&] { m_dialogs.ShowNotice(text, title); });
    }
    Platform::Answer AskDefaultNo(const QString &text, const QString &title) override
    {
        Platform::Answer answer = Platform::Answer::No;
        OnWindowThread(m_context, [&] { answer = m_dialogs.AskDefaultNo(text, title); });
        return answer;
    }

private:
    Platform::Dialogs &m_dialogs;
    QObject *m_context;
};

// The window as the run's thread sees it.
class ThreadView : public Rename::RunView {
public:
    ThreadView(Rename::RunView &view, QObject *context)
        : m_view(view), m_context(context), m_bar(view.ProgressBar1(), context), m_dialogs(view.Dialogs(), context)
    {
    }

    Platform::ProgressBar &ProgressBar1() override { return m_bar; }
    Platform::Dialogs &Dialogs() override { return m_dialogs; }
    void SetBusyPointer(bool busy) override
    {
        QMetaObject::invokeMethod(
            m_context, [view = &m_view, busy] { view->SetBusyPointer(busy); }, Qt::QueuedConnection);
    }

private:
    Rename::RunView &m_view;
    QObject *m_context;
    ThreadBar m_bar;
    ThreadDialogs m_dialogs;
};

} // namespace

Rename::RunResult Drive(Rename::RenameRun &run, const Rename::RunRequest &request, Rename::RunView &view,
                        QObject *context)
{
    ThreadView threadView(view, context);
    Rename::RunResult result;
    QEventLoop loop;
    // What the run's thread posts before it ends (the bar, the pointer) is
    // shown before the loop sees the end.
    std::thread worker([&] {
        result = run.Start(request, threadView);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

} // namespace RunDriver
