// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window on the offscreen platform, with a program folder and a
// settings file of its own in a temporary folder, scripted dialogs, and
// recorded web pages, folders and exits.

#include "app/samples/SampleFiles.h"
#include "app/window/Form1.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace TestSupport {

// The settings file, with every write recorded on its way in.
class RecordingStore : public Platform::SettingsStore {
public:
    explicit RecordingStore(const QString &file) : m_store(file) {}
    QString Read(const QString &key, const QString &defaultValue) const override
    {
        return m_store.Read(key, defaultValue);
    }
    void Write(const QString &key, const QString &value) override
    {
        writes << qMakePair(key, value);
        m_store.Write(key, value);
    }
    // The values written under `key`, in order.
    QStringList WritesOf(const QString &key) const
    {
        QStringList values;
        for (const auto &w : writes)
            if (w.first == key)
                values << w.second;
        return values;
    }
    QList<QPair<QString, QString>> writes;

private:
    Platform::IniSettingsStore m_store;
};

// Scripted dialogs that also remember where the folder picker opened, and
// let a test look at the window while a message box is up.
class Dialogs : public Platform::ScriptedDialogs {
public:
    QStringList folderStarts;
    std::function<void(const QString &)> onMessage;
    Platform::Answer MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon icon,
                                const QString &title) override
    {
        if (onMessage)
            onMessage(text);
        return ScriptedDialogs::MessageBox(text, buttons, icon, title);
    }
    QString PickFolder(const QString &title, const QString &startFolder) override
    {
        folderStarts << startFolder;
        return ScriptedDialogs::PickFolder(title, startFolder);
    }
};

struct FormFixture {
    std::unique_ptr<QTemporaryDir> dir;
    QString programFolder; // dir/program
    QString settingsFile;  // dir/settings.ini
    QString dataFolder;    // dir/data, the XDG_DATA_HOME of the window
    QString homeFolder;    // dir/home, the HOME of the window, with a Desktop folder
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<RecordingStore> store;
    QList<QUrl> opened;
    double draw = 0.5;
    QPoint screenPosition{0, 335};
    int exits = 0;
    std::function<void()> onExit;
    std::unique_ptr<Form1> form;

    FormFixture() { Reset(); }

    void Reset()
    {
        form.reset();
        dir = std::make_unique<QTemporaryDir>();
        programFolder = dir->filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        settingsFile = dir->filePath(QStringLiteral("settings.ini"));
        // The user's data folder, where the samples are copied when the
        // program's own cannot be written.
        dataFolder = dir->filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder));
        // A home of its own with a desktop folder, the default output folder;
        // a test may remove it to see what the window offers instead.
        homeFolder = dir->filePath(QStringLiteral("home"));
        QDir().mkpath(homeFolder + QStringLiteral("/Desktop"));
        qputenv("HOME", QFile::encodeName(homeFolder));
        dialogs = std::make_unique<Dialogs>();
        store = std::make_unique<RecordingStore>(settingsFile);
        opened.clear();
        draw = 0.5;
        screenPosition = QPoint(0, 335);
        exits = 0;
        onExit = nullptr;
    }

    // Writes a setting straight into the file, as an earlier run left it.
    void Preset(const QString &key, const QString &value)
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(key, value);
    }

    // Copies one of the project's resources beside the program.
    bool AddResource(const QString &name)
    {
        const QString target = programFolder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(target).absolutePath());
        return QFile::copy(QStringLiteral(FERROWYN_SOURCE_DIR "/resources/") + name, target);
    }

    Form1 &Open(Rename::RunTiming timing = {0.0, 5})
    {
        Form1Services services;
        services.dialogs = dialogs.get();
        services.settings = store.get();
        services.programFolder = programFolder;
        services.random = [this] { return draw; };
        services.cursorPosition = [this] { return screenPosition; };
        services.open = [this](const QUrl &url) { opened << url; };
        services.exitProgram = [this] {
            ++exits;
            if (onExit)
                onExit();
        };
        services.timing = timing;
        services.journalFolder = dir->filePath(QStringLiteral("journal"));
        services.userSampleFolder = SampleFiles::UserSampleFolder();
        form = std::make_unique<Form1>(services);
        form->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(form.get());
        return *form;
    }

    template <class T>
    T *Child(const char *name) const
    {
        return form->findChild<T *>(QLatin1String(name));
    }
    QPushButton *Button(const char *name) const { return Child<QPushButton>(name); }
    QRadioButton *Option(const char *name) const { return Child<QRadioButton>(name); }
    QLineEdit *Text(const char *name) const { return Child<QLineEdit>(name); }
    QTreeWidget *List() const { return Child<QTreeWidget>("ListView1"); }

    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            items << List()->topLevelItem(i)->text(0);
        return items;
    }

    // What the settings file holds now, read by a fresh object.
    QStringList StoredKeys() const
    {
        QStringList keys = QSettings(settingsFile, QSettings::IniFormat).allKeys();
        keys.sort();
        return keys;
    }
    QString Stored(const QString &key) const
    {
        return QSettings(settingsFile, QSettings::IniFormat).value(key).toString();
    }

    // The cursor shape the window shows.
    Qt::CursorShape Pointer() const { return form->cursor().shape(); }
};

} // namespace TestSupport
