// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;

namespace Platform {

// Every key the program stores, named once. The window's choices are kept
// under the names of their controls.
namespace SettingKey {
inline constexpr QLatin1String Option1("Option1");             // copy into the folder of Text1 ("True"/"False")
inline constexpr QLatin1String Option2("Option2");             // rename in place ("True"/"False")
inline constexpr QLatin1String Option3("Option3");             // the standard name format ("1"/"0")
inline constexpr QLatin1String Option4("Option4");             // the custom name format of Text2 ("1"/"0")
inline constexpr QLatin1String Text1("Text1");                 // the output folder
inline constexpr QLatin1String Text2("Text2");                 // the custom name format
inline constexpr QLatin1String LastFolder("LastFolder");       // where "Add All ... In Folder" starts
inline constexpr QLatin1String LastFolderDot("LastFolderDot"); // where the output folder's picker starts
inline constexpr QLatin1String Snapshot("Snapshot");           // the scrambled list of sample files
inline constexpr QLatin1String Engine("Engine");               // "PerFile": the older, per-file run
inline constexpr QLatin1String Companions("Companions");       // "0": photos move without their companion files
inline constexpr QLatin1String BurstOrder("BurstOrder");       // "List": photos of one second in list order ("Shot")
inline constexpr QLatin1String WindowSize("WindowSize");       // the main window's size at its last close ("536x587")
} // namespace SettingKey

// The per-user settings: text values addressed by key. Values are read and
// written as text, so "True", "1" and "" come back exactly as stored.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or `defaultValue` when the key was never written.
    virtual QString Read(const QString &key, const QString &defaultValue = QString()) const = 0;
    // Stores `value` at once.
    virtual void Write(const QString &key, const QString &value) = 0;
};

// The longest value a setting gives back; a longer stored text is cut.
inline constexpr int MaxSettingLength = 32767;

// The store in an INI file: by default the user's own
// (~/.config/Quenwick/Ferrowyn.conf, under XDG_CONFIG_HOME when set); tests
// pass a file in a temporary folder.
//
// A file that is there but cannot be read, or is not a file (a folder, a
// FIFO, a device), is never opened by the settings reader: every key reads
// as its default, and writing the value a key was read with (as restoring
// the window's controls does) keeps it in memory only. The first write of
// another value, a change by the user, writes the file anew with every value
// held, provided the path holds a regular file or nothing; a folder, FIFO or
// device is never replaced. A stored value longer than MaxSettingLength is
// cut on reading. Each such problem gives one notice (see TakeNotices).
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const QString &filePath);
    ~IniSettingsStore() override;

    QString Read(const QString &key, const QString &defaultValue = QString()) const override;
    void Write(const QString &key, const QString &value) override;
    QString FilePath() const;

    // The notices gathered so far, each given once; later ones go straight
    // to the handler once one is set.
    QStringList TakeNotices();
    void SetNoticeHandler(std::function<void(const QString &)> handler);

private:
    void Notice(const QString &text) const;
    // Opens the file as the store once it may be written.
    void Repair();

    QString m_path;
    std::unique_ptr<QSettings> m_settings;  // null while the file is left alone
    bool m_replaceable = true;              // the path holds a regular file or nothing
    mutable QHash<QString, QString> m_held; // while left alone: the values in use
    mutable QSet<QString> m_cutKeys;
    mutable QStringList m_notices;
    std::function<void(const QString &)> m_handler;
};

// The Boolean a stored text stands for: "True" and "False" in any letter
// case, or a number (0 is false, anything else true). Any other text raises
// RuntimeError 13 "Type mismatch" for the caller's error trap.
bool ToBoolean(const QString &text);

} // namespace Platform
