#include "platform/ExifTool.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

QString ExifToolMissingMessage()
{
    return QStringLiteral("ExifTool was not found, so no photo can be dated and no file was touched. "
                          "Install it (Debian: libimage-exiftool-perl) or set FERROWYN_EXIFTOOL.");
}

std::optional<QString> FindExifTool()
{
    const QString chosen = qEnvironmentVariable("FERROWYN_EXIFTOOL");
    QString path;
    if (chosen.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    else if (chosen.contains(QLatin1Char('/')))
        path = chosen;
    else
        path = QStandardPaths::findExecutable(chosen);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return std::nullopt;
    return info.absoluteFilePath();
}

} // namespace Platform
