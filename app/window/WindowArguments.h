// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The window program's command line: its own options, the toolkit's options
// (-style, -platform, -display, ...), and photos or folders for the list.
struct WindowArguments {
    bool help = false;
    bool version = false;
    bool perFile = false; // --per-file: each date read right before its photo moves
    QString error;        // non-empty: bad usage
    // The program's name and the toolkit's options with their values, as
    // given: what the application object is built with.
    QList<QByteArray> toolkit;
    // Every other argument, as bytes, in order; after "--" every argument
    // is one of these, whatever it starts with.
    QList<QByteArray> paths;
    // The platform asked for with -platform; empty when not given.
    QString platform;
};

// Parses the raw bytes of argv (the program's name first). An argument that
// starts with "-" before "--" is an option: one of the program's, one of the
// toolkit's, or an error.
WindowArguments ParseWindowArguments(const QList<QByteArray> &arguments);

QString WindowUsageText();

// The one line the window program says when there is no desktop to show it on.
QString NoDesktopMessage();
