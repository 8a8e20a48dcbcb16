// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

namespace Platform {

// A file held open while another program reads it by name: the name handed
// to that program leads to this very file, whatever another program does
// to the file's own name meanwhile (renames it, puts another file there).
// So a date read is always the date of the file whose identity is known.
class HeldFile {
public:
    // Opens `path` without waiting (a FIFO or device is opened, never read,
    // and not regular). The link that leads to the open file is made in a
    // folder of its own under `folder` (a private folder of the run), under
    // the file's own name, so that a reader that goes by the name's
    // extension sees the same name.
    HeldFile(const QString &path, const QString &folder);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // An open regular file, whose identity is known.
    bool IsRegular() const { return m_identity.exists && !m_identity.folder && m_regular; }
    // The identity of the file held (exists is false when it could not be opened).
    FileIdentity Identity() const { return m_identity; }
    // The name to give another program: the link to the held file, or the
    // file's own path where no link could be made (no /proc, no folder).
    QString ReadPath() const { return m_link.isEmpty() ? m_path : m_link; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_regular = false;
    FileIdentity m_identity;
    QString m_link;       // the link, when made
    QByteArray m_linkDir; // its folder, removed with it
};

} // namespace Platform
