// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/ClockOffset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

// The command line.
struct CliArguments {
    QStringList paths;                         // photos and folders, in order, as given
    QList<QByteArray> notText;                 // path arguments whose bytes are not text, in order: never acted on
    bool inPlace = false;                      // --in-place: each photo renamed in its own folder
    QString outputFolder;                      // --output DIR: the folder copies go into
    bool customFormat = false;                 // --format given
    QString format;                            // --format TEXT
    QString extension = QStringLiteral("jpg"); // of the files a folder scan lists; "*" for every file
    bool perFile = false;                      // --per-file: one ExifTool run per photo, as the window does
    bool companions = true;                    // --no-companions: the listed files move alone
    bool burstListOrder = false;               // --burst-order list: photos of one second numbered in list order
    QList<Rename::ClockShift> shifts;          // --shift [CAMERA=]OFFSET, in the order given
    bool listCameras = false;                  // --list-cameras PATH...: the cameras of the photos, no run
    bool dryRun = false;                       // --dry-run: show what would happen, touch nothing
    bool tsv = false;                          // --format-output tsv: the preview as tab-separated lines
    bool undo = false;                         // --undo [FILE]: take a run back
    QString undoFile;                          // the journal to take back; empty: the latest
    bool listRuns = false;                     // --list-runs
    bool help = false;
    bool version = false;
    QString error; // non-empty: bad usage
};

// True when `bytes` name the same file after decoding into a QString and
// encoding back. Qt decodes bytes that are not UTF-8 into U+FFFD, so a name
// holding byte 0xFF would otherwise reach a file really named with U+FFFD.
bool IsTextName(const QByteArray &bytes);

// Parses the raw bytes of argv (the program's name first). Arguments are
// decoded here rather than taken from QCoreApplication::arguments(), which
// has already lost the bytes that are not text.
CliArguments ParseCliArguments(const QList<QByteArray> &arguments);

QString UsageText();

} // namespace Cli
