// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ContentHash.h"

#include "platform/OpenFile.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// FromText requires this tag at the start and skips it with sizeof Prefix - 1, leaving out the
// terminating zero.
constexpr char Prefix[] = "x3:";

// The canonical form lays the digest out as big-endian bytes whatever the host, so a Text()
// written on one machine reads back to the same digest on another.
ContentHash FromDigest(qint64 headLength, XXH128_hash_t hash)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    ContentHash result;
    result.headLength = headLength;
    std::memcpy(result.digest.data(), canonical.digest, result.digest.size());
    return result;
}

} // namespace

QByteArray ContentHash::Text() const
{
    // An invalid hash gives empty text, which FromText rejects because it lacks the prefix.
    if (!Valid())
        return {};
    return QByteArray(Prefix) + QByteArray::number(headLength) + ':'
           + QByteArray(reinterpret_cast<const char *>(digest.data()), static_cast<qsizetype>(digest.size())).toHex();
}

std::optional<ContentHash> ContentHash::FromText(QByteArrayView text)
{
    if (!text.startsWith(Prefix))
        return std::nullopt;
    text = text.sliced(sizeof Prefix - 1);
    const qsizetype colon = text.indexOf(':');
    // A colon at 0 means no length digits; more than 19 digits cannot fit a qint64, and 19 that
    // still overflow fail through `ok`; exactly 32 hex digits must follow, for the 16 digest
    // bytes.
    if (colon <= 0 || colon > 19 || text.size() - colon - 1 != 32)
        return std::nullopt;
    const QByteArrayView number = text.first(colon);
    // Digits only, so that a sign or spaces that toLongLong would accept cannot make two texts
    // read as the same hash.
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 length = number.toByteArray().toLongLong(&ok);
    const QByteArrayView hex = text.sliced(colon + 1);
    // Only lowercase hex is taken, as toHex writes it; after these checks fromHex gives exactly 16
    // bytes, so the memcpy below fills the digest.
    if (!ok || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    const QByteArray raw = QByteArray::fromHex(hex.toByteArray());
    ContentHash hash;
    hash.headLength = length;
    std::memcpy(hash.digest.data(), raw.constData(), hash.digest.size());
    return hash;
}

ContentHash HashOfParts(QByteArrayView head, QByteArrayView tail, qint64 size)
{
    const qint64 headLength = head.size();
    // The tail's bytes past the head: the file's [max(head, size - tail), size).
    const qint64 tailFrom = std::max(headLength, size - static_cast<qint64>(tail.size()));
    const qint64 skip = tailFrom - (size - tail.size());
    const QByteArrayView after = skip >= tail.size() ? QByteArrayView() : tail.sliced(skip);
    ContentHasher hasher;
    hasher.Add(head.data(), head.size());
    hasher.Add(after.data(), after.size());
    ContentHash hash = hasher.Result();
    // Result() records every byte added as the head; setting the real head length makes the hash
    // say which head it used, matching what HashOfFile gives for the same bytes.
    hash.headLength = headLength;
    return hash;
}

std::optional<ContentHash> HashOfFile(int fd, qint64 size, qint64 headLength)
{
    if (headLength < 0 || headLength > size)
        return std::nullopt;
    ContentHasher hasher;
    constexpr qint64 Piece = 256 * 1024;
    // The buffer holds at most 256 KiB and at least one byte, so a zero-length head still gets a
    // valid buffer; longer heads are read in pieces of that size.
    QByteArray buffer(static_cast<qsizetype>(std::min(Piece, std::max<qint64>(headLength, 1))), Qt::Uninitialized);
    for (qint64 at = 0; at < headLength;) {
        const qint64 n = std::min<qint64>(buffer.size(), headLength - at);
        if (!ReadAt(fd, buffer.data(), n, at))
            return std::nullopt;
        hasher.Add(buffer.constData(), n);
        at += n;
    }
    // The same tail rule as HashOfParts, so reading the file or handing over its parts gives equal
    // hashes; when the head reaches the end, nothing is read and Add skips the zero count.
    const qint64 tailFrom = std::max(headLength, size - HashTailBytes);
    char tail[HashTailBytes];
    if (size > tailFrom && !ReadAt(fd, tail, size - tailFrom, tailFrom))
        return std::nullopt;
    hasher.Add(tail, size - tailFrom);
    ContentHash hash = hasher.Result();
    hash.headLength = headLength;
    return hash;
}

// The state is kept behind a void pointer so the header needs no xxhash.h; copying is deleted
// because the destructor frees it.
ContentHasher::ContentHasher() : m_state(XXH3_createState())
{
    XXH3_128bits_reset(static_cast<XXH3_state_t *>(m_state));
}

ContentHasher::~ContentHasher() { XXH3_freeState(static_cast<XXH3_state_t *>(m_state)); }

void ContentHasher::Add(const void *bytes, qsizetype count)
{
    // Empty or negative counts are skipped, so the null data of an empty view never reaches xxhash
    // and m_length counts only real bytes.
    if (count <= 0)
        return;
    XXH3_128bits_update(static_cast<XXH3_state_t *>(m_state), bytes, static_cast<size_t>(count));
    m_length += count;
}

ContentHash ContentHasher::Result() const
{
    // headLength is set to everything added, which makes the result describe the whole content.
    return FromDigest(m_length, XXH3_128bits_digest(static_cast<XXH3_state_t *>(m_state)));
}

} // namespace Platform
