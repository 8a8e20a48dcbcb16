// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Platform {

// T: the value of TEMP when set, else the host's temporary folder.
QString TempRoot();

// A run's private folder inside T: unique name, owner-only access, removed
// with the object. Keeps another local user from planting or swapping the
// files a run executes and reads, and keeps two running copies apart.
class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    QString ErrorString() const { return m_dir.errorString(); }
    QString Path() const { return m_dir.path(); }
    // Path of a file inside the folder.
    QString File(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Removes this user's private folders in T whose runs no longer exist (a
// program that was killed outright leaves its folder, with a photo's
// listing in it). Returns how many went.
int RemoveStalePrivateTempFolders();

// Removes every private folder that is still there: for a program that is
// told to end in the middle of a run.
void RemovePrivateTempFolders();

} // namespace Platform
