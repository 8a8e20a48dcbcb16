// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Settings.h"

#include "platform/RuntimeError.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Whether `written` says what `held` says: the same text, or the same truth
// value ("1" read as a default, "True" written back).
bool SameSetting(const QString &held, const QString &written, bool isHeld)
{
    if (!isHeld)
        return false;
    if (held == written)
        return true;
    try {
        return ToBoolean(held) == ToBoolean(written);
    } catch (const RuntimeError &) {
        return false;
    }
}

} // namespace

IniSettingsStore::IniSettingsStore() : IniSettingsStore(UserStorePath()) {}

IniSettingsStore::IniSettingsStore(const QString &filePath) : m_path(filePath)
{
    // Looked at before the settings reader opens it: reading a FIFO or a
    // device would block, and a file that cannot be read would be taken for
    // an empty store and then written over.
    const QByteArray path = QFile::encodeName(filePath);
    struct stat st {};
    QString problem;
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            problem = QStringLiteral("it is not a file");
            m_replaceable = false;
        } else {
            const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
                problem = QString::fromLocal8Bit(std::strerror(errno));
            else
                ::close(fd);
        }
    } else if (errno != ENOENT) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
        m_replaceable = errno == EACCES;
    }
    if (problem.isEmpty()) {
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
        return;
    }
    Notice(QStringLiteral("The settings file %1 cannot be read (%2). The program starts with the default "
                          "settings and leaves the file as it is until a setting is changed.")
               .arg(filePath, problem));
}

IniSettingsStore::~IniSettingsStore() = default;

void IniSettingsStore::Notice(const QString &text) const
{
    if (m_handler)
        m_handler(text);
    else
        m_notices << text;
}

QStringList IniSettingsStore::TakeNotices() { return std::exchange(m_notices, {}); }

void IniSettingsStore::SetNoticeHandler(std::function<void(const QString &)> handler)
{
    m_handler = std::move(handler);
    if (m_handler)
        for (const QString &notice : TakeNotices())
            m_handler(notice);
}

QString IniSettingsStore::Read(const QString &key, const QString &defaultValue) const
{
    QString value;
    if (!m_settings) {
        value = m_held.value(key, defaultValue);
        m_held.insert(key, value);
    } else {
        // Another object (or a second window) may have written since this one read.
        m_settings->sync();
        if (!m_settings->contains(key))
            return defaultValue;
        value = m_settings->value(key).toString();
    }
    if (value.size() > MaxSettingLength) {
        if (!m_cutKeys.contains(key)) {
            m_cutKeys.insert(key);
            Notice(QStringLiteral("The setting \"%1\" holds %2 characters; only the first %3 are used.")
                       .arg(key)
                       .arg(value.size())
                       .arg(MaxSettingLength));
        }
        value.truncate(MaxSettingLength);
    }
    return value;
}

void IniSettingsStore::Repair()
{
    // The settings reader writes nothing over a file it cannot read: the
    // values go into a new file beside it, which then takes its place.
    const QString fresh = m_path + QStringLiteral(".new");
    QFile::remove(fresh);
    {
        QSettings store(fresh, QSettings::IniFormat);
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            store.setValue(it.key(), it.value());
        store.sync();
        if (store.status() != QSettings::NoError) {
            QFile::remove(fresh);
            return;
        }
    }
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(fresh);
        return;
    }
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    m_held.clear();
}

void IniSettingsStore::Write(const QString &key, const QString &value)
{
    if (!m_settings) {
        // Restoring a control writes back what was read: that is no change;
        // nor is the sample list, which the program records by itself.
        const bool change = key != QLatin1String("Snapshot")
                            && !SameSetting(m_held.value(key), value, m_held.contains(key));
        m_held.insert(key, value);
        if (!change || !m_replaceable)
            return;
        // The user changed a setting: the file is written anew, unless the
        // path holds something other than a file by now.
        struct stat st {};
        const QByteArray path = QFile::encodeName(m_path);
        if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return;
        Repair();
        // Still not writable: the value stays in memory for this session.
        if (!m_settings)
            return;
    }
    m_settings->setValue(key, value);
    m_settings->sync();
}

QString IniSettingsStore::FilePath() const { return m_settings ? m_settings->fileName() : m_path; }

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
