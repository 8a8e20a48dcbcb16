#include "platform/TempFolder.h"

#include <QDir>

#include <set>

namespace Platform {

QString TempRoot()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

namespace {

std::set<PrivateTempFolder *> &LiveFolders()
{
    static std::set<PrivateTempFolder *> folders;
    return folders;
}

} // namespace

// QTemporaryDir creates the folder with mode 0700.
PrivateTempFolder::PrivateTempFolder() : m_dir(QDir(TempRoot()).filePath(QStringLiteral("ferrowyn-XXXXXX")))
{
    LiveFolders().insert(this);
}

PrivateTempFolder::~PrivateTempFolder()
{
    LiveFolders().erase(this);
}

void RemovePrivateTempFolders()
{
    for (PrivateTempFolder *folder : LiveFolders())
        QDir(folder->Path()).removeRecursively();
}

} // namespace Platform
