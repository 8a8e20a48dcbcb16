#pragma once

#include <QString>
#include <QStringList>

namespace Cli {

// The command line, mirroring the window's choices.
struct CliArguments {
    QStringList paths;    // the list, in order
    bool inPlace = false; // "Save results in folder of original file"
    QString outputFolder; // "Save results to this folder:" (Text1)
    bool customFormat = false;
    QString format;       // Text2
    bool help = false;
    bool version = false;
    QString error;        // non-empty: bad usage
};

CliArguments ParseCliArguments(const QStringList &arguments);

QString UsageText();

} // namespace Cli
