#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace Platform {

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

// The store in an INI file: by default the user's own
// (~/.config/Quenwick/Ferrowyn.conf, under XDG_CONFIG_HOME when set); tests
// pass a file in a temporary folder.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const QString &filePath);
    ~IniSettingsStore() override;

    QString Read(const QString &key, const QString &defaultValue = QString()) const override;
    void Write(const QString &key, const QString &value) override;
    QString FilePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

// The Boolean a stored text stands for: "True" and "False" in any letter
// case, or a number (0 is false, anything else true). Any other text raises
// RuntimeError 13 "Type mismatch" for the caller's error trap.
bool ToBoolean(const QString &text);

} // namespace Platform
