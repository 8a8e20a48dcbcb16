// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The folder that "Save results to this folder:" copies into.
namespace OutputFolder {

// `~` and `~/...` stand for the home folder `home`; any other text (`~user`,
// `~~`, a `~` further in) is a name of its own and stays as it is.
QString ExpandHome(const QString &typed, const QString &home);

// The first of `candidates` that is an existing folder, with a trailing
// separator; the last candidate when none exists.
QString FirstExistingFolder(const QStringList &candidates);

// The folder offered before the user chose one: the desktop folder when it
// exists, else the pictures folder, else the home folder.
QString DefaultFolder();

// A folder's path as a message names it: on one line (control characters
// written out), and a path too long to read shortened in its middle.
QString ShownFolder(const QString &path);

// The question asked when the folder is missing (Yes creates it and goes on).
QString MissingQuestion(const QString &path);
// The message when something other than a folder has the folder's name.
QString NotAFolderMessage(const QString &path);

// Creates the folder and each missing folder above it, in the order the
// path names them (so "a/../b" creates "a" and then "b", as the system
// resolves that path). Returns "" on success, else why it failed in words
// that go after "could not be created: ".
QString CreateFolder(const QString &path);
QString NotCreatedMessage(const QString &path, const QString &reason);

} // namespace OutputFolder
