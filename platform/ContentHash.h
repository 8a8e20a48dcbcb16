// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

namespace Platform {

// What a file's bytes were: the XXH3-128 of its first `headLength` bytes
// followed by its last bytes, at most HashTailBytes of them, that come
// after the head. A head as long as the file is its whole content.
//
// For a photo the head is what the date reader read anyway (its header
// segments), so knowing the photo costs no extra read; a copy hashes its
// whole content.
struct ContentHash {
    qint64 headLength = -1; // -1: nothing hashed
    std::array<unsigned char, 16> digest{};

    bool Valid() const { return headLength >= 0; }
    // "x3:<head length>:<32 hex digits>".
    QByteArray Text() const;
    // The hash Text() wrote; nullopt for anything else.
    static std::optional<ContentHash> FromText(QByteArrayView text);

    bool operator==(const ContentHash &) const = default;
};

inline constexpr qint64 HashTailBytes = 64;

// A file as it was read: which file, and what its bytes were.
struct KnownFile {
    FileIdentity identity;
    ContentHash content;

    bool Known() const { return identity.exists && content.Valid(); }
};

// The hash of a file of `size` bytes from its first bytes `head` and its
// last min(size, HashTailBytes) bytes `tail` (the two may overlap: only
// the part of the tail past the head counts).
ContentHash HashOfParts(QByteArrayView head, QByteArrayView tail, qint64 size);

// Reads the open regular file `fd` of `size` bytes: its hash with a head of
// `headLength` bytes (at most `size`). nullopt when it cannot be read.
std::optional<ContentHash> HashOfFile(int fd, qint64 size, qint64 headLength);

// A whole file's hash, taken from its bytes as they pass in order.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher &) = delete;
    ContentHasher &operator=(const ContentHasher &) = delete;

    void Add(const void *bytes, qsizetype count);
    // The hash of everything added, as the whole content.
    ContentHash Result() const;

private:
    void *m_state;
    qint64 m_length = 0;
};

} // namespace Platform
