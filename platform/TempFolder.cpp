#include "platform/TempFolder.h"

#include <QDir>

namespace Platform {

QString TempRoot()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

// QTemporaryDir creates the folder with mode 0700.
PrivateTempFolder::PrivateTempFolder() : m_dir(QDir(TempRoot()).filePath(QStringLiteral("ferrowyn-XXXXXX"))) {}

} // namespace Platform
