#include "platform/Settings.h"

#include "platform/RuntimeError.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace Platform {

namespace {

// The user's store: "Quenwick/Ferrowyn.conf" in the user's configuration
// folder (XDG_CONFIG_HOME when set, else ~/.config), where QSettings keeps a
// user-scope store of organization "Quenwick" and application "Ferrowyn".
// The INI format alone would name the file ".ini".
QString UserStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quenwick/Ferrowyn.conf");
}

} // namespace

IniSettingsStore::IniSettingsStore() : IniSettingsStore(UserStorePath()) {}

IniSettingsStore::IniSettingsStore(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::Read(const QString &key, const QString &defaultValue) const
{
    // Another object (or a second window) may have written since this one read.
    m_settings->sync();
    if (!m_settings->contains(key))
        return defaultValue;
    return m_settings->value(key).toString();
}

void IniSettingsStore::Write(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

QString IniSettingsStore::FilePath() const
{
    return m_settings->fileName();
}

bool ToBoolean(const QString &text)
{
    // Spaces around the word or number are allowed, as the conversion of a
    // text to a truth value allows them; other white space is not.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    const QString word = text.mid(from, to - from);
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // Plain decimal numbers only: no "inf", "nan" or hexadecimal.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (number.match(word).hasMatch()) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            return value != 0;
        // Too large for a double: a number that is certainly not zero.
        return true;
    }
    throw RuntimeError(ErrTypeMismatch, QStringLiteral("Type mismatch"));
}

} // namespace Platform
