// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/JpegDate.h"

#include "platform/OpenFile.h"
#include "platform/PathHelpers.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The reader mirrors how ExifTool 12 walks a JPEG and which of its tags end
// up on the "Date/Time Original" and "Create Date" lines of its listing:
// - segments are read from SOI to SOS; ExifTool then follows the trailers
//   it recognises back from the end of the file and reads nothing else by
//   default;
// - of several tags with the same name the listing keeps one: a later one
//   replaces an earlier one when its priority is at least as high. EXIF tags
//   (IFD0, ExifIFD, InteropIFD) have priority 1; XMP's EXIF namespace,
//   Photoshop resources and IFD1 have 0;
// - the EXIF string value is listed up to its first NUL with trailing
//   spaces removed.
// Everything the reader does not know to be harmless makes it ask ExifTool.

namespace Rename {

namespace {

constexpr std::size_t TailSize = 64;        // what ExifTool reads to spot a trailer
constexpr std::size_t FirstRead = 8 * 1024; // the first segments; a larger EXIF block is read on demand
constexpr std::size_t ReadAhead = 4 * 1024; // beyond a segment, for the next ones
constexpr std::size_t MaxHeader = 8 * 1024 * 1024;
constexpr std::size_t MaxDateBytes = 64; // a date is 20; longer values may be cut short in the listing

using Bytes = const unsigned char *;
using namespace std::string_view_literals;

bool StartsWith(Bytes p, std::size_t n, const char *text, std::size_t len)
{
    return n >= len && std::memcmp(p, text, len) == 0;
}

template <std::size_t N>
bool StartsWith(Bytes p, std::size_t n, const char (&text)[N])
{
    return StartsWith(p, n, text, N - 1);
}

bool EndsWith(Bytes p, std::size_t n, const char *text, std::size_t len)
{
    return n >= len && std::memcmp(p + n - len, text, len) == 0;
}

bool Contains(Bytes p, std::size_t n, const char *text, std::size_t len)
{
    return std::search(p, p + n, text, text + len) != p + n;
}

// One date tag (DateTimeOriginal or CreateDate) as stored: the bytes up to
// the first NUL.
struct DateValue {
    bool present = false;
    QByteArray text;
};

struct TiffState {
    DateValue original, create; // the value the listing shows (the last copy at equal priority)
    DateValue subSecond;        // SubSecTimeOriginal (0x9291), digits and spaces only
    bool subSecondUnsure = false; // a copy the reader cannot read as ExifTool lists it
    bool gps = false;
    std::uint32_t gpsOffset = 0;
    bool makerNote = false;
    Bytes makerNoteData = nullptr;
    std::size_t makerNoteSize = 0;
    std::array<std::uint32_t, 8> visited{};
    int visitedCount = 0;
};

enum class IfdKind {
    Ifd0,
    Exif,
    Interop,
    Ifd1,
    Later, // IFD2 and on
};

// The Exif table's tags that ExifTool reads as sub-directories (SubIFDs,
// IPTC, Photoshop, XMP, maker notes, DNG and vendor blocks...).
constexpr std::array<std::uint16_t, 24> SubDirectoryTags = {
    0x014a, 0x0190, 0x02bc, 0x4748, 0x8290, 0x83bb, 0x8568, 0x8606, 0x8649, 0x8769, 0x8773, 0x8825,
    0x888a, 0x927c, 0x935c, 0xa005, 0xc4a5, 0xc634, 0xc68c, 0xc68f, 0xc691, 0xc6f5, 0xc7d5, 0xfe00,
};

class Tiff {
public:
    Tiff(Bytes data, std::size_t size) : m_p(data), m_n(size) {}

    // Reads the header and the IFDs; false (with `reason`) when the reader
    // must leave the photo to ExifTool.
    bool Read(TiffState &state, const char *&reason)
    {
        m_reason = &reason;
        if (m_n < 8)
            return Fail("short TIFF header");
        if (std::memcmp(m_p, "II\x2a\x00", 4) == 0)
            m_little = true;
        else if (std::memcmp(m_p, "MM\x00\x2a", 4) == 0)
            m_little = false;
        else
            return Fail("bad TIFF header");
        std::uint32_t ifd0 = U32(4);
        if (ifd0 < 8)
            return Fail("bad IFD0 offset");
        // IFD0, then the chain of IFDs it links: IFD1 (of a lower priority)
        // and any after it (of full priority). The chain ends at a zero
        // link, a directory ExifTool rejects, or one without room for a link.
        std::uint32_t next = 0;
        bool rejected = false;
        if (!ReadIfd(ifd0, IfdKind::Ifd0, state, &next, rejected))
            return false;
        for (IfdKind kind = IfdKind::Ifd1; !rejected && next != 0; kind = IfdKind::Later) {
            const std::uint32_t at = next;
            next = 0;
            if (!ReadIfd(at, kind, state, &next, rejected))
                return false;
        }
        for (int i = 0; state.gps && i < state.visitedCount; ++i)
            if (state.visited[static_cast<std::size_t>(i)] == state.gpsOffset)
                return Fail("GPS IFD at the address of another IFD");
        return true;
    }

private:
    bool Fail(const char *why)
    {
        *m_reason = why;
        return false;
    }

    std::uint16_t U16(std::size_t off) const
    {
        return m_little ? static_cast<std::uint16_t>(m_p[off] | (m_p[off + 1] << 8))
                        : static_cast<std::uint16_t>((m_p[off] << 8) | m_p[off + 1]);
    }

    std::uint32_t U32(std::size_t off) const
    {
        const std::uint32_t b0 = m_p[off], b1 = m_p[off + 1], b2 = m_p[off + 2], b3 = m_p[off + 3];
        return m_little ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    }

    static std::uint64_t TypeSize(std::uint16_t type)
    {
        static const std::uint8_t sizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        return type < 14 ? sizes[type] : 0;
    }

    // The bytes of an entry's value, or nullptr when they lie outside the
    // block or where ExifTool distrusts them and drops the tag: in the TIFF
    // header, or overlapping the directory itself.
    Bytes ValueBytes(std::size_t entry, std::uint32_t size) const
    {
        if (size <= 4)
            return m_p + entry + 8;
        const std::uint32_t off = U32(entry + 8);
        if (off < 8 || off > m_n || size > m_n - off)
            return nullptr;
        if (off < m_dirEnd && off + size > m_dirStart)
            return nullptr;
        return m_p + off;
    }

    // A pointer entry to a sub-IFD: one LONG or IFD value.
    bool Pointer(std::size_t entry, std::uint32_t &target)
    {
        const std::uint16_t type = U16(entry + 2);
        if ((type != 4 && type != 13) || U32(entry + 4) != 1)
            return Fail("odd IFD pointer");
        target = U32(entry + 8);
        return true;
    }

    bool ReadDate(std::size_t entry, DateValue &value)
    {
        const std::uint16_t type = U16(entry + 2);
        const std::uint32_t count = U32(entry + 4);
        if (type != 2 || count == 0 || count > MaxDateBytes)
            return Fail("date not an ASCII string");
        Bytes bytes = ValueBytes(entry, count);
        if (!bytes)
            return Fail("date out of bounds");
        std::size_t len = 0;
        while (len < count && bytes[len] != 0)
            ++len;
        for (std::size_t i = 0; i < len; ++i)
            if (bytes[i] < 0x20 || bytes[i] >= 0x7f)
                return Fail("control or non-ASCII byte in date");
        QByteArray text(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(len));
        // The later copy is the one listed; copies that differ would make the
        // answer depend on details not worth copying.
        if (value.present && value.text != text)
            return Fail("differing copies of a date");
        value.present = true;
        value.text = text;
        return true;
    }

    // SubSecTimeOriginal: kept when it is an ASCII string of digits and
    // spaces whose copies agree; anything else only marks it unsure (the
    // date itself does not depend on it).
    void ReadSubSecond(std::size_t entry, IfdKind kind, bool &seen, TiffState &state)
    {
        const std::uint16_t type = U16(entry + 2);
        const std::uint32_t count = U32(entry + 4);
        Bytes bytes = type == 2 && count > 0 && count <= MaxDateBytes ? ValueBytes(entry, count) : nullptr;
        if (!bytes || seen || kind == IfdKind::Ifd1 || kind == IfdKind::Interop) {
            state.subSecondUnsure = true;
            return;
        }
        seen = true;
        std::size_t len = 0;
        while (len < count && bytes[len] != 0)
            ++len;
        for (std::size_t i = 0; i < len; ++i)
            if (bytes[i] != ' ' && (bytes[i] < '0' || bytes[i] > '9')) {
                state.subSecondUnsure = true;
                return;
            }
        const QByteArray text = QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(len)).trimmed();
        if (state.subSecond.present && state.subSecond.text != text)
            state.subSecondUnsure = true;
        state.subSecond.present = true;
        state.subSecond.text = text;
    }

    // One directory. `rejected` is set when ExifTool gives up on it before
    // reading any entry, or reads it a second time: it then yields nothing
    // and links to nothing. `next` gets its link to the next IFD, 0 for none.
    bool ReadIfd(std::uint32_t offset, IfdKind kind, TiffState &state, std::uint32_t *next, bool &rejected)
    {
        rejected = false;
        for (int i = 0; i < state.visitedCount; ++i)
            if (state.visited[static_cast<std::size_t>(i)] == offset) {
                rejected = true; // "pointer references previous directory"
                return true;
            }
        if (state.visitedCount == static_cast<int>(state.visited.size()))
            return Fail("too many IFDs");
        state.visited[static_cast<std::size_t>(state.visitedCount++)] = offset;

        if (offset > m_n || m_n - offset < 2) {
            rejected = true; // a bad directory start
            return true;
        }
        const std::size_t count = U16(offset);
        const std::size_t end = offset + 2 + count * 12;
        // Entries past the block, or ending 1 or 3 bytes before its end: the
        // directory is bad. Ending 0 or 2 bytes before: no link to a next IFD.
        if (end > m_n || m_n - end == 1 || m_n - end == 3) {
            rejected = true;
            return true;
        }
        const bool linked = m_n - end >= 4;
        // An entry of a bad format is passed over with a warning; the first
        // one makes ExifTool reject the directory. More than ten warnings
        // end the directory early: an entry whose value lies outside the
        // block (or over the directory) may warn too, so directories that
        // come near that count are left to ExifTool.
        if (count > 0) {
            const std::uint16_t type0 = U16(offset + 4);
            if (type0 == 0 || type0 > 13) {
                rejected = true;
                return true;
            }
        }
        int suspects = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + i * 12;
            const std::uint16_t type = U16(entry + 2);
            if (type == 0)
                continue;
            if (type > 13) {
                ++suspects;
                continue;
            }
            const std::uint64_t size = static_cast<std::uint64_t>(U32(entry + 4)) * TypeSize(type);
            if (size > 4) {
                const std::uint32_t off = U32(entry + 8);
                if (size > 0x7fffffff || off < 8 || off > m_n || size > m_n - off || (off < end + 4 && off + size > offset))
                    ++suspects;
            }
        }
        if (suspects > 5)
            return Fail("many warnings in an IFD");
        m_dirStart = offset;
        m_dirEnd = end + 4;
        bool seenOriginal = false, seenCreate = false, seenExif = false, seenInterop = false, seenSubSecond = false;
        std::uint32_t exifIfd = 0, interopIfd = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + i * 12;
            const std::uint16_t tag = U16(entry);
            const std::uint16_t type = U16(entry + 2);
            if (type == 0 || type > 13)
                continue; // passed over
            if (tag == 0x9003 || tag == 0x9004) {
                // IFD1 dates have a lower priority; an InteropIFD can be
                // skipped when a maker note claimed its address first.
                if (kind == IfdKind::Ifd1 || kind == IfdKind::Interop)
                    return Fail("date in IFD1 or InteropIFD");
                // IFD2 and on have full priority: equal copies are required below.
                bool &seen = tag == 0x9003 ? seenOriginal : seenCreate;
                if (seen)
                    return Fail("date tag twice in one IFD");
                seen = true;
                if (!ReadDate(entry, tag == 0x9003 ? state.original : state.create))
                    return false;
                continue;
            }
            if (tag == 0x9291) {
                ReadSubSecond(entry, kind, seenSubSecond, state);
                continue;
            }
            if (std::find(SubDirectoryTags.begin(), SubDirectoryTags.end(), tag) == SubDirectoryTags.end())
                continue;
            if (tag == 0x8773 || tag == 0xc4a5)
                continue; // an ICC profile or PrintIM block: no dates in them
            if (tag == 0x8825 && kind == IfdKind::Ifd0 && !state.gps) {
                // GPS: its own table, with no tag of these names. ExifTool
                // reads each address once, so a GPS IFD met first at the
                // ExifIFD's address would hide the ExifIFD.
                state.gps = true;
                if (!Pointer(entry, state.gpsOffset))
                    return false;
                continue;
            }
            if (tag == 0x8769 && kind == IfdKind::Ifd0 && !seenExif) {
                seenExif = true;
                if (!Pointer(entry, exifIfd))
                    return false;
                continue;
            }
            if (tag == 0xa005 && kind == IfdKind::Exif && !seenInterop) {
                seenInterop = true;
                if (!Pointer(entry, interopIfd))
                    return false;
                continue;
            }
            if (tag == 0x927c && kind == IfdKind::Exif && !state.makerNote) {
                const std::uint32_t size = U32(entry + 4);
                state.makerNote = true;
                state.makerNoteData = ValueBytes(entry, size);
                state.makerNoteSize = state.makerNoteData ? size : 0;
                if (!state.makerNoteData)
                    return Fail("maker note out of bounds");
                continue;
            }
            return Fail("sub-directory ExifTool would read");
        }
        if (next)
            *next = linked ? U32(end) : 0;
        // ExifTool reads each sub-IFD when it meets its pointer; the order does
        // not matter here since equal copies are required. A rejected sub-IFD
        // only loses its own tags.
        bool subRejected = false;
        if (seenExif && !ReadIfd(exifIfd, IfdKind::Exif, state, nullptr, subRejected))
            return false;
        if (seenInterop && !ReadIfd(interopIfd, IfdKind::Interop, state, nullptr, subRejected))
            return false;
        return true;
    }

    Bytes m_p;
    std::size_t m_n;
    bool m_little = false;
    std::size_t m_dirStart = 0, m_dirEnd = 0; // the directory being read, its next-IFD link included
    const char **m_reason = nullptr;
};

// ExifTool picks a maker note's tag table from the first match in its list
// of kinds (by header, Make and Model). Of all those tables, and every table
// they lead to, only a few hold a tag named DateTimeOriginal or CreateDate:
// Kodak's kind 9 (a header "IIII" + 2 or 3), PhaseOne's ("IIII" or "MMMM"
// + "Raw"), and Reconyx's ("\x01\xf1", "RECONYXUF", "RECONYXH2"). A note
// with none of these headers yields neither label, whatever kind ExifTool
// takes it for, so it only has to lie within the EXIF block.
bool MakerNoteMayBeDated(Bytes p, std::size_t n)
{
    return StartsWith(p, n, "IIII") || StartsWith(p, n, "MMMM") || StartsWith(p, n, "\x01\xf1")
           || StartsWith(p, n, "RECONYX");
}

bool ContainsNoCase(Bytes p, std::size_t n, const char *lower)
{
    const std::size_t len = std::strlen(lower);
    auto same = [](unsigned char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a + 32 : a) == static_cast<unsigned char>(b);
    };
    return std::search(p, p + n, lower, lower + len, same) != p + n;
}

bool IsNameByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == '.' || c >= 0x80;
}

// What an XMP packet after the EXIF block may hold: a DateTimeOriginal only
// in the EXIF namespace (priority 0), under the usual prefix. ExifTool names
// a property of an unknown namespace after the property, and a field of a
// structure after the structure and the field, both with priority 1; so any
// name ending in "Original" (or "original") other than exif:DateTimeOriginal
// may be a DateTimeOriginal of equal priority.
bool XmpDateIsLowPriority(Bytes p, std::size_t n)
{
    static const char ending[] = "riginal";
    static const char prefixed[] = "exif:DateTimeOriginal";
    static const char declaration[] = "xmlns:exif=";
    static const char uri[] = "http://ns.adobe.com/exif/1.0/";
    constexpr std::size_t endingLen = sizeof ending - 1, prefixedLen = sizeof prefixed - 1;
    Bytes end = p + n;
    bool any = false;
    for (Bytes at = std::search(p, end, ending, ending + endingLen); at != end;
         at = std::search(at + 1, end, ending, ending + endingLen)) {
        if (at + endingLen < end && IsNameByte(at[endingLen]))
            continue; // "OriginalDocumentID" and the like
        const std::size_t before = prefixedLen - endingLen;
        if (static_cast<std::size_t>(at - p) < before || std::memcmp(at - before, prefixed, prefixedLen) != 0
            || (static_cast<std::size_t>(at - p) > before && IsNameByte(at[-static_cast<std::ptrdiff_t>(before) - 1])))
            return false;
        any = true;
    }
    if (!any)
        return true;
    // Exactly one binding of the prefix, to the EXIF namespace.
    Bytes decl = std::search(p, end, declaration, declaration + sizeof declaration - 1);
    if (decl == end || std::search(decl + 1, end, declaration, declaration + sizeof declaration - 1) != end)
        return false;
    const std::size_t left = static_cast<std::size_t>(end - decl) - (sizeof declaration - 1);
    Bytes value = decl + sizeof declaration - 1;
    constexpr std::size_t uriLen = sizeof uri - 1;
    return left >= uriLen + 2 && (value[0] == '"' || value[0] == '\'') && value[uriLen + 1] == value[0]
           && std::memcmp(value + 1, uri, uriLen) == 0;
}

// One chunk of an extended XMP packet (read after all segments, so after
// EXIF): ExifTool joins the chunks by their offsets, so a name may run over
// the end of one chunk into another. No name may end in "riginal" and no
// chunk may end in a part of that word.
bool ExtendedXmpChunkIsLowPriority(Bytes p, std::size_t n)
{
    static const char ending[] = "riginal";
    for (std::size_t k = 1; k <= 7; ++k)
        if (EndsWith(p, n, ending, k))
            return false;
    Bytes end = p + n;
    for (Bytes at = std::search(p, end, ending, ending + 7); at != end;
         at = std::search(at + 1, end, ending, ending + 7))
        if (at + 7 == end || !IsNameByte(at[7]))
            return false;
    return true;
}

// What a standard XMP packet holds that can put a "Date/Time Original" or
// "Create Date" line into the listing when the EXIF block has no
// DateTimeOriginal. ExifTool names a top-level property after its own name
// (first letter made upper case) and a field of a structure after the
// structure and the field; XMP-exif:DateTimeOriginal and XMP-xmp:CreateDate
// are the known ones, with priority 0 (so an EXIF CreateDate wins over the
// latter). A "TimeCreated" lets ExifTool build a DateTimeOriginal from it and
// a "DateCreated". The scan reads the packet as XML; whatever it does not
// understand, or a date property anywhere else, leaves the photo to ExifTool.
struct XmpFacts {
    const char *ask = nullptr; // set: ExifTool must read the photo
    int originals = 0, creates = 0;
    QByteArray original, create; // the raw values
    bool oddDateCreated = false; // a DateCreated that is empty or "0"
    bool mentionsExif = false;   // the toolkit's name, listed as "XMP Toolkit", holds "exif"
};

class XmpScan {
public:
    XmpScan(Bytes p, std::size_t n) : m_p(p), m_n(n) {}

    XmpFacts Run()
    {
        std::size_t pos = 0;
        while (!m_facts.ask) {
            const Bytes lt = static_cast<Bytes>(std::memchr(m_p + pos, '<', m_n - pos));
            const std::size_t at = lt ? static_cast<std::size_t>(lt - m_p) : m_n;
            if (at > pos && !m_stack.empty() && m_stack.back().value)
                m_stack.back().text.append(reinterpret_cast<const char *>(m_p + pos), static_cast<qsizetype>(at - pos));
            if (at == m_n)
                break;
            pos = Tag(at);
        }
        if (!m_facts.ask && !m_stack.empty())
            m_facts.ask = "XMP cut short";
        return m_facts;
    }

private:
    struct Frame {
        QByteArray name;                                       // qualified
        std::vector<std::pair<QByteArray, QByteArray>> spaces; // prefix, URI declared here
        bool property = false;                                 // a property element (not RDF syntax or the wrapper)
        bool insideProperty = false;                           // has a property element above it
        bool description = false;                              // rdf:Description
        bool value = false;                                    // a top-level date property: its text is kept
        bool hasChild = false;
        int which = 0; // 1 DateTimeOriginal, 2 CreateDate, 3 DateCreated
        QByteArray text;
    };

    static constexpr const char *Rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

    QByteArray Uri(const QByteArray &prefix, const Frame *extra) const
    {
        if (extra)
            for (const auto &[p, uri] : extra->spaces)
                if (p == prefix)
                    return uri;
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
            for (const auto &[p, uri] : it->spaces)
                if (p == prefix)
                    return uri;
        return {};
    }

    static QByteArray Local(const QByteArray &qname)
    {
        const qsizetype colon = qname.indexOf(':');
        return colon < 0 ? qname : qname.mid(colon + 1);
    }

    static QByteArray Prefix(const QByteArray &qname)
    {
        const qsizetype colon = qname.indexOf(':');
        return colon < 0 ? QByteArray() : qname.left(colon);
    }

    // 0: harmless; 1 DateTimeOriginal, 2 CreateDate, 3 DateCreated, 4 other
    // names that can make a date line (or a part of one, in a structure).
    static int Classify(const QByteArray &local, bool topLevel)
    {
        QByteArray name;
        for (char c : local)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                name += c;
        if (name.isEmpty())
            return 0;
        if (name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 32);
        static const char *const targets[] = {"DateTimeOriginal", "CreateDate", "DateCreated", "TimeCreated"};
        for (int i = 0; i < 4; ++i) {
            const QByteArray target(targets[i]);
            if (topLevel ? name == target : target.endsWith(name))
                return topLevel && name.size() == local.size() && i < 3 ? i + 1 : 4;
        }
        return 0;
    }

    void Property(int kind, const QByteArray &uri, const QByteArray &value, bool element)
    {
        if (kind == 3 && (value.isEmpty() || value == "0"))
            m_facts.oddDateCreated = true;
        if (kind == 0 || kind == 3)
            return; // a DateCreated alone makes no line
        if (kind == 1 && uri == "http://ns.adobe.com/exif/1.0/") {
            ++m_facts.originals;
            m_facts.original = value;
        } else if (kind == 2 && uri == "http://ns.adobe.com/xap/1.0/") {
            ++m_facts.creates;
            m_facts.create = value;
        } else {
            m_facts.ask = "date property in XMP of an unknown kind";
            return;
        }
        if (!element && (value.contains('&') || value.contains('<')))
            m_facts.ask = "escaped XMP date";
    }

    std::size_t Fail(const char *why)
    {
        m_facts.ask = why;
        return m_n;
    }

    std::size_t Skip(std::size_t at, const char *end)
    {
        const std::size_t len = std::strlen(end);
        Bytes found = std::search(m_p + at, m_p + m_n, end, end + len);
        return found == m_p + m_n ? Fail("odd XMP") : static_cast<std::size_t>(found - m_p) + len;
    }

    static bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    std::size_t Tag(std::size_t at)
    {
        if (StartsWith(m_p + at, m_n - at, "<?"))
            return Skip(at + 2, "?>");
        if (StartsWith(m_p + at, m_n - at, "<!--"))
            return Skip(at + 4, "-->");
        if (StartsWith(m_p + at, m_n - at, "<!"))
            return Fail("XMP with a DOCTYPE or CDATA");
        std::size_t i = at + 1;
        const bool closing = i < m_n && m_p[i] == '/';
        if (closing)
            ++i;
        const std::size_t nameStart = i;
        while (i < m_n && !IsSpace(m_p[i]) && m_p[i] != '>' && m_p[i] != '/' && m_p[i] != '<' && m_p[i] != '=')
            ++i;
        const QByteArray name(reinterpret_cast<const char *>(m_p + nameStart), static_cast<qsizetype>(i - nameStart));
        if (name.isEmpty())
            return Fail("odd XMP");
        if (closing) {
            while (i < m_n && IsSpace(m_p[i]))
                ++i;
            if (i >= m_n || m_p[i] != '>' || m_stack.empty() || m_stack.back().name != name)
                return Fail("odd XMP");
            Close();
            return i + 1;
        }
        Frame frame;
        frame.name = name;
        std::vector<std::pair<QByteArray, QByteArray>> attributes;
        bool empty = false;
        for (;;) {
            while (i < m_n && IsSpace(m_p[i]))
                ++i;
            if (i >= m_n)
                return Fail("odd XMP");
            if (m_p[i] == '>')
                break;
            if (m_p[i] == '/') {
                if (i + 1 >= m_n || m_p[i + 1] != '>')
                    return Fail("odd XMP");
                empty = true;
                ++i;
                break;
            }
            const std::size_t keyStart = i;
            while (i < m_n && !IsSpace(m_p[i]) && m_p[i] != '=' && m_p[i] != '>' && m_p[i] != '/' && m_p[i] != '<')
                ++i;
            const QByteArray key(reinterpret_cast<const char *>(m_p + keyStart), static_cast<qsizetype>(i - keyStart));
            while (i < m_n && IsSpace(m_p[i]))
                ++i;
            if (key.isEmpty() || i + 1 >= m_n || m_p[i] != '=')
                return Fail("odd XMP");
            ++i;
            while (i < m_n && IsSpace(m_p[i]))
                ++i;
            if (i >= m_n || (m_p[i] != '"' && m_p[i] != '\''))
                return Fail("odd XMP");
            const unsigned char quote = m_p[i];
            const Bytes close = static_cast<Bytes>(std::memchr(m_p + i + 1, quote, m_n - i - 1));
            if (!close)
                return Fail("odd XMP");
            const QByteArray value(reinterpret_cast<const char *>(m_p + i + 1),
                                   static_cast<qsizetype>(close - m_p - i - 1));
            i = static_cast<std::size_t>(close - m_p) + 1;
            if (key == "xmlns")
                return Fail("XMP with a default namespace");
            if (key.startsWith("xmlns:"))
                frame.spaces.emplace_back(key.mid(6), value);
            else
                attributes.emplace_back(key, value);
        }
        Open(std::move(frame), attributes);
        if (empty && !m_facts.ask)
            Close();
        return i + 1;
    }

    void Open(Frame frame, const std::vector<std::pair<QByteArray, QByteArray>> &attributes)
    {
        const bool insideProperty = !m_stack.empty() && (m_stack.back().property || m_stack.back().insideProperty);
        if (!m_stack.empty()) {
            m_stack.back().hasChild = true;
            if (m_stack.back().value) {
                m_facts.ask = "XMP date property with content";
                return;
            }
        }
        const QByteArray uri = Uri(Prefix(frame.name), &frame);
        const QByteArray local = Local(frame.name);
        const bool rdf = uri == Rdf;
        frame.insideProperty = insideProperty;
        frame.description = rdf && local == "Description";
        frame.property = !rdf && uri != "adobe:ns:meta/";
        if (frame.property) {
            const int kind = Classify(local, !insideProperty);
            if (kind == 4) {
                m_facts.ask = "date name in an XMP structure";
                return;
            }
            if (kind == 1 || kind == 2 || kind == 3) {
                if (!attributes.empty()) {
                    m_facts.ask = "XMP date property with attributes";
                    return;
                }
                frame.value = true;
                frame.which = kind;
            }
        }
        for (const auto &[key, value] : attributes) {
            const QByteArray prefix = Prefix(key);
            if (prefix == "xml")
                continue;
            const QByteArray auri = Uri(prefix, &frame);
            if (auri == Rdf)
                continue;
            if (auri == "adobe:ns:meta/" && (Local(key) == "xmptk" || Local(key) == "xaptk")
                && ContainsNoCase(reinterpret_cast<Bytes>(value.constData()), static_cast<std::size_t>(value.size()),
                                  "exif"))
                m_facts.mentionsExif = true;
            // Attributes of a top-level rdf:Description (or of the wrapper)
            // are top-level properties; others are fields of a structure.
            const bool topLevel = !insideProperty && !frame.property;
            const int kind = Classify(Local(key), topLevel);
            if (kind == 4) {
                m_facts.ask = "date name in an XMP structure";
                return;
            }
            Property(kind, auri, value, false);
            if (m_facts.ask)
                return;
        }
        m_stack.push_back(std::move(frame));
    }

    void Close()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (frame.value)
            Property(frame.which, Uri(Prefix(frame.name), &frame), frame.text, true);
        if (frame.value && (frame.text.contains('&')))
            m_facts.ask = "escaped XMP date";
    }

    Bytes m_p;
    std::size_t m_n;
    std::vector<Frame> m_stack;
    XmpFacts m_facts;
};

// Whether text ExifTool lists could show "exif" in any case (the listing
// is searched for it): NULs, as of UTF-16 text, are passed over, and a byte
// of 0x80 or above may belong to a character that folds to any letter.
bool MayShowExif(Bytes p, std::size_t n)
{
    static const char word[] = "exif";
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t k = 0;
        for (std::size_t j = i; j < n && k < 4; ++j) {
            const unsigned char c = p[j];
            if (c == 0 && k > 0)
                continue;
            if (c < 0x80 && (c | 0x20) != static_cast<unsigned char>(word[k]))
                break;
            ++k;
        }
        if (k == 4)
            return true;
    }
    return false;
}

// The same for an XML text, where a character reference or an entity of
// another name than the five of XML could stand for any letter.
bool XmlMayShowExif(Bytes p, std::size_t n)
{
    if (MayShowExif(p, n))
        return true;
    static const char *const entities[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    for (Bytes at = static_cast<Bytes>(std::memchr(p, '&', n)); at;
         at = static_cast<Bytes>(std::memchr(at + 1, '&', static_cast<std::size_t>(p + n - at - 1)))) {
        const std::size_t left = static_cast<std::size_t>(p + n - at - 1);
        bool known = false;
        for (const char *e : entities)
            known = known || StartsWith(at + 1, left, e, std::strlen(e));
        if (!known)
            return true;
    }
    return false;
}

// IPTC as ExifTool lists it may mention EXIF: a value that may show it, or
// the dataset 2:232 ("Exif Camera Info"). Read record by record as
// ReadIptc reads them.
bool IptcMayShowExif(Bytes p, std::size_t n)
{
    if (n >= 4 && p[0] != 0x1c && p[3] == 0x1c)
        return true; // byte-swapped: read otherwise
    std::size_t pos = 0;
    while (pos + 5 <= n) {
        if (p[pos] != 0x1c)
            return false;
        const unsigned record = p[pos + 1], dataset = p[pos + 2];
        std::size_t len = (static_cast<std::size_t>(p[pos + 3]) << 8) | p[pos + 4];
        pos += 5;
        if (len & 0x8000)
            return true; // extended lengths: not worth following here
        if (len > n - pos)
            return false;
        if ((record == 2 && dataset == 232) || MayShowExif(p + pos, len))
            return true;
        pos += len;
    }
    return false;
}

std::uint64_t Fnv1a(Bytes p, std::size_t n)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// ICC profiles whose listing (every tag of ExifTool's ICC tables, read
// from these exact bytes) shows no "exif": common color-space profiles
// found in photos, told by their size and a 64-bit FNV-1a hash.
bool KnownIccProfile(Bytes p, std::size_t n)
{
    struct Known {
        std::size_t size;
        std::uint64_t hash;
    };
    static const Known known[] = {
        {3144, 0x56d2cbfca6b54318ull}, // sRGB IEC61966-2.1 (Hewlett-Packard)
        {3144, 0x15f0d93d5a6c822full}, // the same with another profile ID
        {3140, 0x5d98a8a2804b8fabull}, // sRGB v1.31 (Canon)
        {596, 0xe8a33e37d7479a46ull},  // sRGB IEC61966-2.1 (Google)
        {592, 0x62fc9413d06234a0ull},  // sRGB built-in (Little CMS)
        {560, 0xba5774a2c4a7944dull},  // Adobe RGB (1998)
        {584, 0x329a35ad5005c1faull},  // Adobe RGB (1998), another copy
        {548, 0x2862fba632747f0dull},  // Display P3 (Apple)
        {480, 0xc1ac7c5fbaba2d52ull},  // opRGB
    };
    for (const Known &k : known)
        if (k.size == n && k.hash == Fnv1a(p, n))
            return true;
    return false;
}

// IPTC's DateCreated (2:55) and TimeCreated (2:60), read record by record
// as ExifTool reads them: it stops at the first record that does not start
// with 0x1c or does not fit.
struct IptcFacts {
    const char *ask = nullptr;
    int dates = 0, times = 0;
    QByteArray date, time; // trailing NULs removed
};

void ReadIptc(Bytes p, std::size_t n, IptcFacts &facts)
{
    if (n >= 4 && p[0] != 0x1c && p[3] == 0x1c) {
        facts.ask = "byte-swapped IPTC";
        return;
    }
    std::size_t pos = 0;
    while (pos + 5 <= n) {
        if (p[pos] != 0x1c)
            return;
        const unsigned record = p[pos + 1], dataset = p[pos + 2];
        std::size_t len = (static_cast<std::size_t>(p[pos + 3]) << 8) | p[pos + 4];
        pos += 5;
        if (len & 0x8000) {
            std::size_t bytes = len & 0x7fff;
            if (pos + bytes > n || bytes > 8)
                return;
            for (len = 0; bytes; ++pos, --bytes) {
                if (len > (std::size_t(1) << 40)) {
                    facts.ask = "odd IPTC length";
                    return;
                }
                len = len * 256 + p[pos];
            }
        }
        if (len > n - pos)
            return;
        if (record == 2 && (dataset == 55 || dataset == 60)) {
            std::size_t valueLen = len;
            while (valueLen > 0 && p[pos + valueLen - 1] == 0)
                --valueLen;
            const QByteArray value(reinterpret_cast<const char *>(p + pos), static_cast<qsizetype>(valueLen));
            if (dataset == 55) {
                ++facts.dates;
                facts.date = value;
            } else {
                ++facts.times;
                facts.time = value;
            }
        }
        pos += len;
    }
}

// The DateTimeOriginal ExifTool builds from IPTC's DateCreated and
// TimeCreated, as listed: "20030830" and "000000+0000" give
// "2003:08:30 00:00:00+00:00". nullopt for values of other shapes.
std::optional<QByteArray> IptcDateTime(const QByteArray &date, const QByteArray &time)
{
    if (date.size() != 8 || time.isEmpty() || time == "0")
        return std::nullopt;
    for (char c : date)
        if (c < '0' || c > '9')
            return std::nullopt;
    for (char c : time)
        if (!((c >= '0' && c <= '9') || c == ':' || c == '+' || c == '-'))
            return std::nullopt;
    auto digits = [](const QByteArray &t, qsizetype from, qsizetype count) {
        if (from < 0 || t.size() < from + count)
            return false;
        for (qsizetype k = from; k < from + count; ++k)
            if (t[k] < '0' || t[k] > '9')
                return false;
        return true;
    };
    QByteArray t = time;
    if (digits(t, 0, 6))
        t = t.left(2) + ':' + t.mid(2, 2) + ':' + t.mid(4);
    const qsizetype zone = t.size() - 5;
    if (zone >= 0 && (t[zone] == '+' || t[zone] == '-') && digits(t, zone + 1, 4))
        t = t.left(zone + 3) + ':' + t.mid(zone + 3);
    return date.left(4) + ':' + date.mid(4, 2) + ':' + date.mid(6, 2) + ' ' + t;
}

// ExifTool's listed form of an XMP date: "2009-05-19T09:57:21-07:00" gives
// "2009:05:19 09:57:21-07:00"; any other value starting with four digits
// has its "-" turned into ":". Values with other than these characters are
// left to ExifTool (nullopt).
std::optional<QByteArray> XmpDateText(const QByteArray &raw)
{
    if (raw.isEmpty())
        return std::nullopt;
    for (char c : raw)
        if (!((c >= '0' && c <= '9') || c == ':' || c == '-' || c == '+' || c == 'T' || c == 'Z' || c == '.'))
            return std::nullopt;
    auto digits = [&raw](qsizetype from, qsizetype count) {
        if (raw.size() < from + count)
            return false;
        for (qsizetype k = from; k < from + count; ++k)
            if (raw[k] < '0' || raw[k] > '9')
                return false;
        return true;
    };
    if (digits(0, 4) && raw.size() >= 16 && raw[4] == '-' && digits(5, 2) && raw[7] == '-' && digits(8, 2)
        && raw[10] == 'T' && digits(11, 2) && raw[13] == ':' && digits(14, 2)) {
        qsizetype rest = 16;
        if (raw.size() >= 19 && raw[16] == ':' && digits(17, 2))
            rest = 19;
        return raw.left(4) + ':' + raw.mid(5, 2) + ':' + raw.mid(8, 2) + ' ' + raw.mid(11, rest - 11) + raw.mid(rest);
    }
    if (digits(0, 4)) {
        QByteArray text = raw;
        return text.replace('-', ':');
    }
    return raw;
}

// FLIR's thermal data (APP1 "FLIR" chunks joined in order) holds a
// DateTimeOriginal of EXIF's priority in its CameraInfo record: seconds
// since 1970, milliseconds and a time zone in minutes, listed as
// "2012:02:11 14:17:08.253+01:00". Read as ExifTool reads the FFF
// directory: big- or little-endian as the version field says, each record
// in the directory's order, the record itself byte-swapped when its first
// 16-bit value says so.
struct FlirFacts {
    const char *ask = nullptr;
    std::optional<QByteArray> date;
};

QByteArray UnixTimeText(std::int64_t t)
{
    if (t == 0)
        return "0000:00:00 00:00:00";
    std::int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%4lld:%02lld:%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    return text;
}

FlirFacts ReadFlir(const QByteArray &data)
{
    FlirFacts facts;
    Bytes p = reinterpret_cast<Bytes>(data.constData());
    const std::size_t n = static_cast<std::size_t>(data.size());
    if (n < 0x40 || std::memcmp(p, "FFF\0", 4) != 0) {
        if (n >= 0x40 && std::memcmp(p, "AFF\0", 4) == 0)
            facts.ask = "FLIR data of another kind";
        return facts; // not read by ExifTool
    }
    auto u16 = [p](std::size_t at, bool little) {
        return little ? static_cast<unsigned>(p[at] | (p[at + 1] << 8))
                      : static_cast<unsigned>((p[at] << 8) | p[at + 1]);
    };
    auto u32 = [p](std::size_t at, bool little) {
        const std::uint32_t b0 = p[at], b1 = p[at + 1], b2 = p[at + 2], b3 = p[at + 3];
        return little ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    };
    bool little = false;
    const std::uint32_t bigVersion = u32(0x14, false), littleVersion = u32(0x14, true);
    if (bigVersion >= 100 && bigVersion < 200)
        little = false;
    else if (littleVersion >= 100 && littleVersion < 200)
        little = true;
    else
        return facts; // an unsupported version: no records read
    const std::uint64_t dir = u32(0x18, little), count = u32(0x1c, little);
    if (dir > n || count * 0x20 > n - dir)
        return facts; // a truncated directory: no records read
    int cameraInfos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(dir + i * 0x20);
        const unsigned type = u16(entry, little);
        if (type == 0)
            continue;
        const std::uint64_t at = u32(entry + 0x0c, little), len = u32(entry + 0x10, little);
        if (at > n || len > n - at)
            break; // ExifTool stops at a record it cannot read
        if (type != 0x20)
            continue;
        if (++cameraInfos > 1) {
            facts.ask = "FLIR camera information twice";
            return facts;
        }
        const std::size_t rec = static_cast<std::size_t>(at);
        bool order = little;
        if (len >= 2 && u16(rec, order) >= 0x100)
            order = !order;
        if (len < 0x384 + 10) {
            if (len > 0x384)
                facts.ask = "FLIR date cut short";
            continue;
        }
        const std::uint32_t seconds = u32(rec + 0x384, order);
        const std::uint32_t millis = u32(rec + 0x388, order) & 0xffff;
        const auto zone = static_cast<std::int16_t>(u16(rec + 0x38c, order));
        QByteArray text = UnixTimeText(static_cast<std::int64_t>(seconds) - static_cast<std::int64_t>(zone) * 60);
        char tail[32];
        const int east = -zone;
        std::snprintf(tail, sizeof tail, ".%03u%c%02d:%02d", static_cast<unsigned>(millis), east < 0 ? '-' : '+',
                      std::abs(east) / 60, std::abs(east) % 60);
        facts.date = text + tail;
    }
    return facts;
}

// Trailers ExifTool recognises from the last 64 bytes before where it
// looks (any of them may carry dates that replace EXIF's).
bool HasTrailer(Bytes tail, std::size_t n)
{
    if (n >= 12 && std::memcmp(tail + n - 12, "AXS", 3) == 0 && (tail[n - 9] == '!' || tail[n - 9] == '*'))
        return true;
    static const char mie[] = "~\0\x04\0zmie~\0\0";
    return EndsWith(tail, n, "\xa1\xb2\xc3\xd4", 4) || EndsWith(tail, n, "cbipcbbl", 8)
           || StartsWith(tail, n, "CANON OPTIONAL DATA\0", 20) || Contains(tail, n, mie, sizeof mie - 1)
           || EndsWith(tail, n, "\0\0QDIOBS", 8) || EndsWith(tail, n, "\0\0SEFT", 6)
           || EndsWith(tail, n, "8db42d694ccc418790edff439fe026bf", 32)
           || EndsWith(tail, n, "\0\0\0\0\0\0/NIKON APP", 16);
}

// Reads `count` bytes of the file at `at`; false when they cannot all be read.
using ReadAtFn = std::function<bool(unsigned char *, std::size_t, std::size_t)>;

enum class TrailerKind {
    None,
    Afcp,
    FotoStation,
    PhotoMechanic,
    Other, // a kind that may hold a date, or one met in a way the reader does not follow
};

// ExifTool tells a trailer by patterns anchored with Perl's "$", which also
// matches before a final "\n": the three kinds the reader follows count
// only when they end the bytes exactly, the rest goes to ExifTool.
TrailerKind IdentifyTrailer(Bytes b, std::size_t n)
{
    const bool newline = n > 0 && b[n - 1] == '\n';
    auto afcp = [b](std::size_t e) {
        return e >= 12 && std::memcmp(b + e - 12, "AXS", 3) == 0 && (b[e - 9] == '!' || b[e - 9] == '*');
    };
    if (afcp(n))
        return TrailerKind::Afcp;
    if (newline && afcp(n - 1))
        return TrailerKind::Other;
    if (EndsWith(b, n, "\xa1\xb2\xc3\xd4", 4))
        return TrailerKind::FotoStation;
    if (newline && EndsWith(b, n - 1, "\xa1\xb2\xc3\xd4", 4))
        return TrailerKind::Other;
    if (EndsWith(b, n, "cbipcbbl", 8))
        return TrailerKind::PhotoMechanic;
    if (HasTrailer(b, n) || (newline && HasTrailer(b, n - 1)))
        return TrailerKind::Other;
    return TrailerKind::None;
}

std::uint32_t Get32(Bytes p, bool little)
{
    return little ? (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]
                  : (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct TrailerFacts {
    const char *ask = nullptr;
    IptcFacts iptc;     // of the IPTC blocks below, the last one with a DateCreated or TimeCreated
    int iptcBlocks = 0; // IPTC blocks with a DateCreated or TimeCreated (or that the reader cannot read)
    bool textual = false; // an AFCP or FotoStation trailer (PhotoMechanic's list only numbers)
};

constexpr int MaxTrailerSteps = 256;              // trailers, and FotoStation records, followed
constexpr std::size_t MaxTrailerIptc = 1024 * 1024; // IPTC of a trailer read to look for dates

// Follows the chain of trailers the way ExifTool does once its walk has
// reached SOS: the trailer that ends the file, then the one ending where it
// starts, and so on. AFCP (IPTC, text, thumbnails), FotoStation (IPTC,
// crop values, thumbnails) and PhotoMechanic (crop values and ratings)
// list no tag named after a date; only their IPTC DateCreated and
// TimeCreated may make a DateTimeOriginal, when no other exists. Those are
// looked for when `wantIptc`. Any other trailer, and an AFCP one whose
// start is not where its footer says (ExifTool then scans the image data
// for it, reading whatever markers it meets), goes to ExifTool.
TrailerFacts ReadTrailers(const ReadAtFn &readAt, std::size_t fileSize, bool wantIptc)
{
    TrailerFacts facts;
    auto ask = [&facts](const char *why) {
        facts.ask = why;
        return facts;
    };
    std::vector<unsigned char> data;
    auto iptcIn = [&](std::size_t at, std::size_t size) {
        if (size > MaxTrailerIptc)
            return false;
        data.resize(size);
        if (size && !readAt(data.data(), size, at))
            return false;
        IptcFacts iptc;
        ReadIptc(data.data(), size, iptc);
        if (iptc.ask || iptc.dates || iptc.times) {
            ++facts.iptcBlocks;
            facts.iptc = iptc;
        }
        return true;
    };
    std::size_t offset = 0; // from the end of the file to the first trailer followed
    int steps = 0;
    for (;;) {
        if (++steps > MaxTrailerSteps)
            return ask("too many trailers");
        const std::size_t end = fileSize - offset;
        if (end == 0)
            break;
        unsigned char buf[TailSize];
        const std::size_t len = std::min(end, TailSize);
        if (!readAt(buf, len, end - len))
            return ask("read error");
        std::size_t dirLen = 0;
        switch (IdentifyTrailer(buf, len)) {
        case TrailerKind::None:
            return facts;
        case TrailerKind::Other:
            return ask("trailer of a dated kind");
        case TrailerKind::Afcp: {
            facts.textual = true;
            // Footer: "AXS!" (big-endian) or "AXS*", the start of the
            // trailer, 4 more bytes; the start repeats the first 4 bytes.
            const Bytes footer = buf + len - 12;
            const bool little = footer[3] == '*';
            const std::size_t start = Get32(footer + 4, little);
            unsigned char header[12];
            if (start > end || end - start < 24 || !readAt(header, 12, start) || std::memcmp(header, footer, 4) != 0)
                return ask("AFCP trailer out of place");
            dirLen = end - start;
            if (wantIptc) {
                // Entries of 12 bytes: a tag, a size and an offset from the
                // file's start; ExifTool reads none when the directory runs
                // past the file, and stops at the first it cannot read.
                const std::size_t entries = little ? (header[7] << 8 | header[6]) : (header[6] << 8 | header[7]);
                if (start + 12 + entries * 12 > fileSize)
                    break;
                std::vector<unsigned char> dir(entries * 12);
                if (!dir.empty() && !readAt(dir.data(), dir.size(), start + 12))
                    return ask("read error");
                for (std::size_t e = 0; e < entries; ++e) {
                    const Bytes entry = dir.data() + e * 12;
                    const std::size_t size = Get32(entry + 4, little), at = Get32(entry + 8, little);
                    // ExifTool seeks past the end and reads nothing: only an
                    // empty value is read there.
                    if (size >= 0x80000000u || (size > 0 && (at > fileSize || size > fileSize - at)))
                        break;
                    if (std::memcmp(entry, "IPTC", 4) == 0 && !iptcIn(at, size))
                        return ask("AFCP IPTC too large");
                }
            }
            break;
        }
        case TrailerKind::FotoStation: {
            facts.textual = true;
            // Records read backwards: data, then a footer of a 16-bit tag,
            // the record's size with the footer, and the signature.
            std::size_t at = end;
            while (at >= 10) {
                if (++steps > MaxTrailerSteps)
                    return ask("too many trailers");
                unsigned char footer[10];
                if (!readAt(footer, 10, at - 10))
                    return ask("read error");
                const unsigned tag = (footer[0] << 8) | footer[1];
                const std::size_t size = Get32(footer + 2, false);
                if (Get32(footer + 6, false) != 0xa1b2c3d4u || size < 10 || size > at)
                    break;
                at -= size;
                dirLen += size;
                if (tag == 1 && wantIptc && !iptcIn(at, size - 10))
                    return ask("FotoStation IPTC too large");
            }
            break;
        }
        case TrailerKind::PhotoMechanic: {
            // The size of the data before a footer of that size and "cbipcbbl".
            if (end < 12)
                return facts;
            const std::size_t size = Get32(buf + len - 12, false);
            if (size >= 0x80000000u || size + 12 > end)
                return facts; // a warning, and no more trailers
            dirLen = size + 12;
            break;
        }
        }
        if (dirLen == 0)
            break;
        offset += dirLen;
    }
    return facts;
}

// The date text D that ParseDateTaken takes from the listed line
// "Date/Time Original              : VALUE", where ExifTool lists VALUE
// without its trailing spaces.
QString DateText(const QByteArray &stored)
{
    QByteArray value = stored;
    while (value.endsWith(' '))
        value.chop(1);
    return Main::TrimSpaces(QStringLiteral(" ") + QString::fromLatin1(value) + QLatin1Char(':'))
        .replace(QLatin1Char(' '), QLatin1Char(':'));
}

struct Answer {
    JpegDate result;
    std::size_t needBytes = 0; // > 0: walk again with at least this many bytes of the head
};

Answer Ask(const char *reason)
{
    Answer a;
    a.result.reason = reason;
    return a;
}

// The length of the header before the TIFF block of an APP1 segment that
// ExifTool reads as EXIF: "Exif\0" in any case, behind up to 4 other bytes
// (the longest such start is taken), and one byte more; 0 when it is not EXIF.
std::size_t ExifHeaderLength(Bytes p, std::size_t n)
{
    for (std::size_t k = 5; k-- > 0;) {
        if (n < k + 5 || p[k + 4] != 0)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < 4 && same; ++i)
            same = (p[k + i] | 0x20) == static_cast<unsigned char>("exif"[i]);
        if (same)
            return k + 6;
    }
    return 0;
}

// Takes a date met in a later EXIF block: of equal priority, it replaces
// the earlier one in the listing.
void MergeDate(DateValue &into, const DateValue &later)
{
    if (later.present)
        into = later;
}

// A file that is not a JPEG goes through ExifTool's list of formats: each
// whose first bytes fit is tried in turn, and a few are always tried (DV,
// MXF, ISO, MP3, Photo CD, PFM); when none takes it, a JPEG or TIFF header
// within the first 1024 bytes is read as one. Of all that, a short file of
// text bytes only (the class ExifTool's TXT test takes: 0x07-0x0d,
// 0x20-0x7e, 0x80-0xfe) meets nothing that can list a date, unless it starts
// like one of the text-like formats below (markup, JSON, PostScript and PDF,
// vCard, RTF, FITS, torrents, AFM fonts, scripts, TIFF's "II"/"MM", the
// "....ftyp" of QuickTime, "G" of MPEG-TS...), holds "PCD_IPI" where Photo
// CD keeps it, or an APE tag (read after an ID3v1 tag, named by its keys).
// Those, and every binary file, go to ExifTool.
// Whether the letters of `word` (lower case) occur in `p` in order with
// nothing but bytes other than ASCII letters and digits between them:
// ExifTool makes tag names of text by dropping such bytes, and of JSON
// keys and XML names by joining them. A byte of 0x80 or above, "&" (an
// entity) and "\\" (an escape) may stand for any letter.
bool MayJoinToWord(Bytes p, std::size_t n, const char *word)
{
    const std::size_t len = std::strlen(word);
    auto alnum = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    auto fits = [](unsigned char c, char letter) {
        return c >= 0x80 || c == '&' || c == '\\' || (c >= 'A' && c <= 'Z' ? c + 32 : c) == letter;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!fits(p[i], word[0]))
            continue;
        std::size_t at = i + 1, k = 1;
        while (k < len && at < n) {
            if (fits(p[at], word[k])) {
                ++k;
                ++at;
            } else if (!alnum(p[at])) {
                ++at;
            } else {
                break;
            }
        }
        if (k == len)
            return true;
    }
    return false;
}

// A text file read as JSON lists a tag for each key (the keys of nested
// objects joined), labelled after the key: "DateTimeOriginal" gives "Date
// Time Original", never "Date/Time Original"; only a key spelling
// "create" can give "Create Date". Keys of ON1's settings are decoded and
// read as a PLIST, which may hold anything. Failing JSON, the file is
// read as text, which lists no date.
bool JsonMayNameDate(Bytes p, std::size_t n)
{
    return MayJoinToWord(p, n, "create") || MayJoinToWord(p, n, "settings");
}

// A text file starting with "<" is read as XMP (or HTML, a PLIST, plain
// text), whose listing holds the file's names and values and labels of
// ExifTool's XMP tables. It may mention EXIF only where the text spells
// it, but for the EXIF namespace's declaration and its DateTimeOriginal
// ("Date/Time Original"), which are passed over. Base64 values and
// Nikon's XMP packets and IPTC inside XMP are decoded by ExifTool, so any
// of those goes to ExifTool as well.
bool XmlMayMentionExif(Bytes p, std::size_t n)
{
    QByteArray text(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
    text.replace("xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"", " ");
    text.replace("exif:DateTimeOriginal", " ");
    Bytes t = reinterpret_cast<Bytes>(text.constData());
    const auto size = static_cast<std::size_t>(text.size());
    return MayJoinToWord(t, size, "exif") || MayJoinToWord(t, size, "base64") || MayJoinToWord(t, size, "iptc")
           || MayJoinToWord(t, size, "xmlpackets");
}

constexpr std::size_t MaxText = 64 * 1024; // past what the DV and MXF scans read

bool IsPlainText(Bytes p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (!((c >= 0x07 && c <= 0x0d) || (c >= 0x20 && c <= 0x7e) || (c >= 0x80 && c <= 0xfe)))
            return false;
    }
    std::size_t start = StartsWith(p, n, "\xef\xbb\xbf") ? 3 : 0;
    while (start < n && (p[start] == ' ' || (p[start] >= 0x09 && p[start] <= 0x0d)))
        ++start;
    // XMP, HTML, PLIST and PHP start with "<"; JSON and RTF with "{" or
    // "["; PDF and PostScript with "%". Of those only XML whose listing
    // cannot mention EXIF, and JSON that can name no "Create Date", are
    // decided (see below); the other checks still apply to them.
    const unsigned char markup = start < n ? p[start] : 0;
    if (markup == '%')
        return false;
    if (markup == '{' || markup == '[') {
        std::size_t after = start + 1;
        while (after < n && (p[after] == '\r' || p[after] == '\n'))
            ++after;
        if (after < n && p[after] == '\\')
            return false; // RTF: "{\rtf", with its creation time
    }
    static const char *const prefixes[] = {
        "II", "MM", "MAC ", "APETAGEX", "ID3", "MP+", "fLaC", "OggS", "FORM", "AT&T", "RIFF", "LA0", "OFR ",
        "LPAC", "wvpk", "RF64", "FUJIFILM", "FOVb", "PGF", "BPG", "FLIF", "GIF8", "MZ", "#!", "!<arch>",
        "Joy!", "SIMPLE", "V6", ".RMF", ".ra", "pnm://", "rtsp://", "http://", "SDPX", "XPDS", "bplist0",
        "id=ImageMagick", "gimp xcf", "Start", "wOF", "OTTO", "true", "typ1", "FWS", "CWS", "#?", "G",
        "\xca\xfe\xba\xbe", "\xfe\xed\xfa", "\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe", "P",
    };
    for (const char *prefix : prefixes)
        if (StartsWith(p, n, prefix, std::strlen(prefix)))
            return false;
    auto ci = [p, n](std::size_t at, const char *lower) {
        const std::size_t len = std::strlen(lower);
        if (at + len > n)
            return false;
        for (std::size_t i = 0; i < len; ++i)
            if ((p[at + i] >= 'A' && p[at + i] <= 'Z' ? p[at + i] + 32 : p[at + i]) != lower[i])
                return false;
        return true;
    };
    if (ci(0, "begin:"))
        return false; // vCard, vCalendar, vNote
    // Fonts' "%!" may come after 6 bytes; a Torrent is "d" and digits.
    if (n > 8 && (std::memcmp(p + 6, "%!", 2) == 0))
        return false;
    if (n > 1 && p[0] == 'd' && p[1] >= '0' && p[1] <= '9')
        return false;
    // Signatures a few bytes in: QuickTime atoms, iTunes and Audible
    // covers, MPEG-TS, Palm databases, DICOM, Kyocera raw, Photo CD.
    static const char *const at4[] = {"free", "skip", "wide", "ftyp", "pnot", "PICT", "pict", "moov",
                                      "mdat", "junk", "uuid", "idsc", "idat", "iicc", "itch", "\x57\x90"};
    for (const char *sig : at4)
        if (n >= 4 + std::strlen(sig) && std::memcmp(p + 4, sig, std::strlen(sig)) == 0)
            return false;
    if (n > 4 && p[4] == 'G')
        return false;
    if (n >= 68) {
        static const char *const palm[] = {
            ".pdfADBE", "TEXtREAd", "BVokBDIC", "DB99DBOS", "PNRdPPrs", "DataPPrs", "vIMGView", "PmDBPmDB",
            "InfoINDB", "ToGoToGo", "SDocSilX", "JbDbJBas", "JfDbJFil", "DATALSdb", "Mdb1Mdb1", "BOOKMOBI",
            "DataPlkr", "DataSprd", "SM01SMem", "TEXtTlDc", "InfoTlIf", "DataTlMl", "DataTlPt", "dataTDBP",
            "TdatTide", "ToRaTRPW", "zTXTGPlm", "BDOCWrdS"};
        for (const char *code : palm)
            if (std::memcmp(p + 60, code, 8) == 0)
                return false;
    }
    if ((n >= 132 && std::memcmp(p + 128, "DICM", 4) == 0) || (n >= 32 && std::memcmp(p + 25, "ARECOYK", 7) == 0)
        || (n >= 2048 + 7 && std::memcmp(p + 2048, "PCD_IPI", 7) == 0))
        return false;
    if (Contains(p, n, "APETAGEX", 8))
        return false;
    if (markup == '<')
        return !XmlMayMentionExif(p, n);
    if (markup == '{' || markup == '[')
        return !JsonMayNameDate(p, n);
    return true;
}

// GIF and BMP files that ExifTool reads to their end as such list only
// numbers and names of their kinds, never a date line. No format before
// them in ExifTool's list takes "GIF8" or "BM"; when its reading fails
// ExifTool goes on to other formats, which is left to ExifTool, as is any
// GIF extension block (comments, XMP, ICC) and a BMP's colour profile.
bool UndatedImage(Bytes p, std::size_t n)
{
    if (StartsWith(p, n, "GIF87a") || StartsWith(p, n, "GIF89a")) {
        // As ExifTool's GIF reader: the screen descriptor and its colour
        // table, then blocks; a byte that is neither an image (0x2c) nor an
        // extension (0x21) ends the file well. Running out of bytes first
        // means that ExifTool tries other formats.
        if (n < 13)
            return false;
        std::size_t pos = 13;
        if (p[10] & 0x80)
            pos += 3 * (std::size_t(2) << (p[10] & 0x07));
        for (;;) {
            if (pos >= n)
                return false;
            const unsigned char c = p[pos++];
            if (c == 0x21)
                return false;
            if (c != 0x2c)
                return true;
            if (n - pos < 9)
                return false;
            const unsigned char flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80) {
                const std::size_t table = 3 * (std::size_t(2) << (flags & 0x07));
                if (n - pos < table)
                    return false;
                pos += table;
            }
            if (pos >= n)
                return false;
            ++pos; // LZW minimum code size
            // Data blocks up to an empty one; one cut short ends them.
            while (pos < n) {
                const std::size_t len = p[pos++];
                if (len == 0)
                    break;
                pos += std::min(len, n - pos);
            }
        }
    }
    if (StartsWith(p, n, "BM")) {
        // ExifTool reads the header whose size the 32-bit value at 14 gives.
        if (n < 18)
            return false;
        const std::uint32_t len = Get32(p + 14, true);
        if (!(len == 12 || len == 16 || (len >= 40 && len < 1000000)) || len > n - 14)
            return false;
        // A version 5 header may point to a colour profile.
        return len != 124;
    }
    return false;
}

// What ExifTool does with a file under a .jpg name that does not start
// FF D8 FF: every other format of its list is tried whose first bytes fit
// its pattern (read from the first 1024 bytes), and a few are tried
// whatever the bytes (MXF and DV, as the name is of a known kind, and ISO,
// MP3, Photo CD, PFM, which have no pattern). When none takes the file it
// looks for a JPEG or TIFF header in those 1024 bytes and reads what it
// finds as one, after a warning; with none the listing holds only the
// file's system tags and "File format error".
constexpr std::size_t MagicBytes = 1024;       // what the patterns are matched against
constexpr std::size_t FormatScanBytes = 65547; // the most any always-tried format reads (MXF)

// Whether the pattern of any format of ExifTool's list but JPEG may match
// the first bytes. Each test is the pattern's start or a looser form of it
// (a few letters, or a byte anywhere in a range): it may say yes where the
// pattern does not, never the reverse.
bool AnyFormatPatternMayMatch(Bytes p, std::size_t n)
{
    auto at = [p, n](std::size_t off, std::string_view text) {
        return off <= n && StartsWith(p + off, n - off, text.data(), text.size());
    };
    // Prefixes of fixed patterns (several also cover "ID3", "II", "MM"...).
    // clang-format off
    static constexpr std::string_view prefixes[] = {
        "II"sv, "MM"sv, "\xff\x01"sv, "\0MR"sv, "FUJIFILM"sv, "FOVb"sv, "\0\0\0\x0cjP"sv, "\xff\x4f\xff\x51"sv, "~"sv,
        "id=ImageMagick"sv, "%!"sv, "\xc5\xd0\xd3\xc6"sv, "8BPS"sv, "BM"sv, "BPG\xfb"sv, "P"sv, "RIFF"sv, "LA0"sv,
        "OFR "sv, "LPAC"sv, "wvpk"sv, "RF64"sv, "FORM"sv, "AT&T"sv, "\x30\x26\xb2\x75"sv, "\0\0\x01"sv, ".RMF"sv,
        ".ra\xfd"sv, "pnm://"sv, "rtsp://"sv, "http://"sv, "FWS"sv, "CWS"sv, "FLV\x01"sv, "OggS"sv, "ID3"sv, "fLaC"sv,
        "MAC "sv, "APETAGEX"sv, "MP+"sv, "\x1a\x45\xdf\xa3"sv, "\x06\x06\xed\xf5"sv, "PGF"sv, "AFF\0"sv, "FFF\0"sv,
        "FLIF"sv, "FPF "sv, "\x89LFP"sv, "CANON OPTIONAL"sv, "SIMPLE"sv, "gimp xcf"sv, "\x02" "dss"sv, "\x03" "ds2"sv,
        "\xd0\xcf\x11\xe0"sv, "PK\x03\x04"sv, "\x1f\x8b\x08"sv, "bplist0"sv, "\xfe\xff"sv, "\xff\xfe"sv,
        "\0\0\xfe\xff"sv, "Rar!"sv, "BZh"sv, "ZISRAWFILE"sv, "MZ"sv, "\xca\xfe\xba\xbe"sv, "\xfe\xed\xfa"sv,
        "\xce\xfa\xed\xfe"sv, "\xcf\xfa\xed\xfe"sv, "Joy!"sv, "\x7f" "ELF"sv, "#!"sv, "!<arch>"sv, "\x76\x2f\x31\x01"sv,
        "#?"sv, "ITSF"sv, "\xd7\xcd\xc6\x9a"sv, "\x01\0\x09\0"sv, "+A+V"sv, "dex\n"sv, "SDPX"sv, "XPDS"sv, "\0\x01"sv,
        "\0\x02"sv, "OTTO"sv, "true"sv, "typ1"sv, "ttcf"sv, "Start"sv, "wOF"sv, "\0\x05\x16\x07"sv,
        "\xb1\x68\xde\x3a"sv, "(DWF"sv, "AC10"sv, "\xb7\xd8\x00\x20"sv, "LELR"sv, "\x70\0\0\0"sv, "\xff\x0a"sv,
        "\0\0\0\x0cJXL"sv, "V6"sv, "book"sv, "\0\0"sv, "G"sv, "GIF8"sv, "Paint Shop Pro"sv,
    };
    // clang-format on
    for (const std::string_view prefix : prefixes)
        if (at(0, prefix))
            return true;
    // Patterns a few bytes in: QuickTime and its image kinds, Sony's PMP,
    // ICC profiles, shortcuts, Audible, PICT, Kyocera raw, tar, RED, MPEG-TS,
    // Mac resources, Palm databases, MRC, DICOM.
    // clang-format off
    static constexpr std::string_view at4[] = {
        "free"sv, "skip"sv, "wide"sv, "ftyp"sv, "pnot"sv, "PICT"sv, "pict"sv, "moov"sv, "mdat"sv, "junk"sv, "uuid"sv,
        "idsc"sv, "idat"sv, "iicc"sv, "itch"sv, "\x01\x14\x02\0"sv, "\x57\x90"sv, "RED"sv, "\0\0\x01\0"sv, "G"sv,
    };
    // clang-format on
    for (const std::string_view sig : at4)
        if (at(4, sig))
            return true;
    if (at(2, "NG\r\n\x1a\n"sv) || at(8, "\0\0\0\x7c"sv) || at(6, "%!"sv) || at(25, "ARECOYK"sv) || at(257, "ustar"sv)
        || at(208, "MAP"sv) || at(128, "DICM"sv) || at(10, "\x11\x01"sv) || at(10, "\0\x11"sv) || at(522, "\x11\x01"sv)
        || at(522, "\0\x11"sv))
        return true;
    if (n >= 16) {
        // clang-format off
        static constexpr std::string_view icc[] = {
            "scnr"sv, "mntr"sv, "prtr"sv, "link"sv, "spac"sv, "abst"sv, "nmcl"sv, "nkpf"sv, "cenc"sv, "mid "sv, "mlnk"sv,
            "mvis"sv,
        };
        // clang-format on
        for (const std::string_view cls : icc)
            if (at(12, cls))
                return true;
    }
    if (n >= 68) {
        // clang-format off
        static constexpr std::string_view palm[] = {
            ".pdfADBE"sv, "TEXtREAd"sv, "BVokBDIC"sv, "DB99DBOS"sv, "PNRdPPrs"sv, "DataPPrs"sv, "vIMGView"sv,
            "PmDBPmDB"sv, "InfoINDB"sv, "ToGoToGo"sv, "SDocSilX"sv, "JbDbJBas"sv, "JfDbJFil"sv, "DATALSdb"sv,
            "Mdb1Mdb1"sv, "BOOKMOBI"sv, "DataPlkr"sv, "DataSprd"sv, "SM01SMem"sv, "TEXtTlDc"sv, "InfoTlIf"sv,
            "DataTlMl"sv, "DataTlPt"sv, "dataTDBP"sv, "TdatTide"sv, "ToRaTRPW"sv, "zTXTGPlm"sv, "BDOCWrdS"sv,
        };
        // clang-format on
        for (const std::string_view code : palm)
            if (at(60, code))
                return true;
    }
    // Starts of a single byte: PCX, a torrent ("d" and a digit), DICOM's
    // groups (a zero at 0 and 2, or at 1 and 3).
    if (n >= 1 && p[0] == 0x0a)
        return true;
    if (n >= 2 && p[0] == 'd' && p[1] >= '0' && p[1] <= '9')
        return true;
    if (n >= 4 && ((p[0] == 0 && p[2] == 0) || (p[1] == 0 && p[3] == 0)))
        return true;
    // Text formats after white space, NULs or a byte order mark: XMP,
    // HTML, PLIST and PHP ("<"), JSON ("{" or "["), RTF ("{"), PDF ("%"),
    // DXF ("0"), vCard.
    std::size_t i = 0;
    while (i < n
           && (p[i] == 0 || p[i] == 0xef || p[i] == 0xbb || p[i] == 0xbf || p[i] == 0xfe || p[i] == 0xff || p[i] == ' '
               || (p[i] >= 0x09 && p[i] <= 0x0d) || p[i] == 0x85 || p[i] == 0xa0))
        ++i;
    if (i < n && (p[i] == '<' || p[i] == '{' || p[i] == '[' || p[i] == '%' || p[i] == '0'))
        return true;
    if (n >= 6) {
        bool vcard = true;
        for (std::size_t k = 0; k < 6 && vcard; ++k)
            vcard = (p[k] | 0x20) == static_cast<unsigned char>("begin:"[k]) || (k == 5 && p[k] == ':');
        if (vcard)
            return true;
    }
    // ExifTool's TXT: the bytes read are all of its text class.
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char c = p[k];
        if (!((c >= 0x07 && c <= 0x0d) || (c >= 0x20 && c <= 0x7e) || (c >= 0x80 && c <= 0xfe)))
            return false;
    }
    return true;
}

// MP3 is tried on every file: an ID3 tag at either end, a Lyrics3 tag, an
// MPEG start code, or the first MPEG audio frame sync of the first 256
// bytes passing ExifTool's checks (for a name that is not .mp3 it gives up
// at the first sync that fails them).
bool Mp3MayTake(Bytes p, std::size_t have, std::size_t fileSize, Bytes tail, std::size_t tailLen,
                const ReadAtFn &readAt)
{
    const std::size_t n = std::min<std::size_t>(have, 256);
    if (tailLen >= 15 && Contains(tail + tailLen - 15, 15, "LYRICS", 6))
        return true;
    if (fileSize >= 128) {
        unsigned char id3v1[3];
        if (!readAt(id3v1, 3, fileSize - 128) || std::memcmp(id3v1, "TAG", 3) == 0)
            return true;
    }
    for (std::size_t i = 0; i + 3 < n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] == 0xb3 || p[i + 3] == 0xc0))
            return true;
    std::size_t i = 0;
    for (;;) {
        const Bytes ff = i < n ? static_cast<Bytes>(std::memchr(p + i, 0xff, n - i)) : nullptr;
        if (!ff)
            return false;
        const std::size_t j = static_cast<std::size_t>(ff - p);
        if (j + 3 >= n)
            return false;
        const unsigned b1 = p[j + 1], b2 = p[j + 2], b3 = p[j + 3];
        if ((b1 & 0xe0) != 0xe0) {
            i = j + 2;
            continue;
        }
        const bool bad = (b1 & 0x18) == 0x08 || (b1 & 0x06) == 0 || (b2 & 0xf0) == 0 || (b2 & 0xf0) == 0xf0
                         || (b2 & 0x0c) == 0x0c || (b3 & 0x03) == 0x02 || (b1 & 0x06) != 0x02;
        return !bad;
    }
}

// The formats tried whatever the first bytes: MXF (its key in the first
// 65547 bytes), DV (its DIF header signatures in the first 12000), ISO
// ("CD001" at 32769), Photo CD ("PCD_IPI" at 2048), PFM ("P"), MP3.
// `have` is at least the smaller of the file size and FormatScanBytes.
bool AlwaysTriedFormatMayTake(Bytes p, std::size_t have, std::size_t fileSize, Bytes tail, std::size_t tailLen,
                              const ReadAtFn &readAt)
{
    static const char mxf[] = "\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02";
    if (Contains(p, std::min(have, FormatScanBytes), mxf, sizeof mxf - 1))
        return true;
    const std::size_t dv = std::min<std::size_t>(have, 12000);
    if (Contains(p, dv, "\x1f\x07\0", 3) || Contains(p, dv, "\x3f\x07\0", 3))
        return true;
    if (have >= 32769 + 5 && std::memcmp(p + 32769, "CD001", 5) == 0)
        return true;
    if (have >= 2048 + 7 && std::memcmp(p + 2048, "PCD_IPI", 7) == 0)
        return true;
    if (have >= 1 && p[0] == 'P')
        return true;
    return Mp3MayTake(p, have, fileSize, tail, tailLen, readAt);
}

// One segment as ExifTool's JPEG walker reads it: garbage before the
// marker is skipped up to the next 0xff, fill bytes 0xff are skipped too,
// stand-alone markers have no length, the others a 16-bit one (JPEG 2000
// extensions a 32-bit one) that must be at least its own size.
struct Segment {
    static constexpr unsigned None = 0x100;
    unsigned marker = None;
    bool hasLength = false;
    std::size_t data = 0, size = 0; // the segment's data (after the length)
    std::size_t end = 0;            // where the next one is looked for
};

class SegmentReader {
public:
    enum Result {
        Ok,
        Stop,  // ExifTool's walk ends here
        More,  // the bytes read so far do not tell; read at least Need()
        Large, // beyond what the reader reads of a file
    };

    SegmentReader(Bytes head, std::size_t have, std::size_t fileSize) : m_p(head), m_have(have), m_size(fileSize) {}

    std::size_t Need() const { return m_need; }

    Result Read(std::size_t pos, Segment &seg)
    {
        // Up to and through the next 0xff, then past any further 0xff.
        std::size_t at = pos;
        for (;;) {
            if (at >= m_have)
                return Beyond(at + 1);
            const Bytes ff = static_cast<Bytes>(std::memchr(m_p + at, 0xff, m_have - at));
            if (!ff) {
                at = m_have;
                continue;
            }
            at = static_cast<std::size_t>(ff - m_p) + 1;
            break;
        }
        for (;;) {
            if (at >= m_have)
                return Beyond(at + 1);
            if (m_p[at] != 0xff)
                break;
            ++at;
        }
        seg.marker = m_p[at++];
        seg.hasLength = false;
        seg.data = at;
        seg.size = 0;
        seg.end = at;
        const unsigned m = seg.marker;
        if (m == 0x00 || m == 0x01 || (m >= 0xd0 && m <= 0xda) || (m >= 0x30 && m <= 0x3f) || m == 0x4f
            || m == 0x92 || m == 0x93)
            return Ok;
        if (m == 0x74 || m == 0x75 || m == 0x77) {
            // A 32-bit length; ExifTool seeks past the data without reading it.
            if (at + 4 > m_have)
                return Beyond(at + 4);
            const std::size_t len = (static_cast<std::size_t>(m_p[at]) << 24) | (static_cast<std::size_t>(m_p[at + 1]) << 16)
                                    | (static_cast<std::size_t>(m_p[at + 2]) << 8) | m_p[at + 3];
            if (len < 4)
                return Stop;
            seg.end = at + len; // past the end of the file the next read stops
            return Ok;
        }
        if (at + 2 > m_have)
            return Beyond(at + 2);
        const std::size_t len = (static_cast<std::size_t>(m_p[at]) << 8) | m_p[at + 1];
        if (len < 2)
            return Stop;
        seg.hasLength = true;
        seg.data = at + 2;
        seg.size = len - 2;
        seg.end = at + len;
        if (seg.end > m_have)
            return Beyond(seg.end);
        return Ok;
    }

private:
    // The walk needs the bytes up to `end`: past the end of the file it
    // stops; a longer prefix may be read.
    Result Beyond(std::size_t end)
    {
        if (end > m_size)
            return Stop;
        if (end > MaxHeader)
            return Large;
        // Grown by at least half, so that a long walk is read in few steps.
        m_need = std::min({m_size, MaxHeader, std::max(end + ReadAhead, m_have + m_have / 2)});
        return More;
    }

    Bytes m_p;
    std::size_t m_have, m_size;
    std::size_t m_need = 0;
};

Answer Walk(Bytes head, std::size_t have, std::size_t fileSize, Bytes tail, std::size_t tailLen, const ReadAtFn &readAt,
            std::size_t skipped = 0);

// A file that does not start FF D8 FF (see AnyFormatPatternMayMatch).
Answer NotJpeg(Bytes head, std::size_t have, std::size_t fileSize, Bytes tail, std::size_t tailLen,
               const ReadAtFn &readAt)
{
    const std::size_t want = fileSize <= MaxText ? fileSize : std::min(fileSize, FormatScanBytes);
    if (have < want)
        return {{}, want};
    Answer undated;
    undated.result.kind = JpegDate::Kind::NoDate;
    if (fileSize <= MaxText && (IsPlainText(head, fileSize) || UndatedImage(head, fileSize)))
        return undated;
    const std::size_t n = std::min(have, MagicBytes);
    if (AnyFormatPatternMayMatch(head, n))
        return Ask("not a JPEG");
    if (AlwaysTriedFormatMayTake(head, have, fileSize, tail, tailLen, readAt))
        return Ask("not a JPEG, a format tried on any file");
    // No format takes it: the first JPEG or TIFF header in the first
    // bytes, if any, is read as one.
    for (std::size_t i = 0; i + 3 <= n; ++i) {
        if (i + 4 <= n && (std::memcmp(head + i, "MM\0\x2a", 4) == 0 || std::memcmp(head + i, "II\x2a\0", 4) == 0))
            return Ask("TIFF behind an unknown header");
        if (head[i] == 0xff && head[i + 1] == 0xd8 && head[i + 2] == 0xff) {
            Answer a = Walk(head + i, have - i, fileSize - i, tail, tailLen, readAt, i);
            if (a.needBytes > 0)
                a.needBytes += i;
            return a;
        }
    }
    return undated; // "File format error"
}

// Walks the header segments of a file of `fileSize` bytes whose first
// `have` bytes are at `head` and whose last bytes are `tail`; trailers
// are followed with `readAt`. `skipped` bytes of no known format come
// before `head` in the file (ExifTool reads the JPEG found behind them).
Answer Walk(Bytes head, std::size_t have, std::size_t fileSize, Bytes tail, std::size_t tailLen, const ReadAtFn &readAt,
            std::size_t skipped)
{
    if (have < 3 || head[0] != 0xff || head[1] != 0xd8 || head[2] != 0xff)
        return NotJpeg(head, have, fileSize, tail, tailLen, readAt);
    std::size_t pos = 2;
    int exifCount = 0, xmpCount = 0, photoshopCount = 0;
    bool xmpAfterExif = false, xmpLowPriority = true, lowerSources = false;
    int iptcBlocks = 0;
    IptcFacts iptc;
    int flirChunks = 0, flirTotal = 0;
    bool flirAfterExif = false;
    QByteArray flirData;
    FlirFacts flir;
    Bytes xmp = nullptr;
    std::size_t xmpSize = 0;
    TiffState tiff;
    bool scanStarted = false; // the walk ended at SOS: ExifTool then looks for trailers
    // Nothing met so far can put "exif" into the listing (see below); with
    // no EXIF block, the listing then dates nothing whatever it holds.
    bool mentionFree = true;
    // XMP and RMETA name tags after what they hold: one may be listed as a
    // SubSecTimeOriginal.
    bool tagsNamedByContent = false;
    int iccSegments = 0;
    // Why ExifTool must read the photo unless the listing proves undated.
    const char *pendingAsk = nullptr;
    SegmentReader reader(head, have, fileSize);
    Segment next;
    switch (reader.Read(pos, next)) {
    case SegmentReader::More:
        return {{}, reader.Need()};
    case SegmentReader::Large:
        return Ask("headers too large");
    case SegmentReader::Stop:
        next.marker = Segment::None;
        break;
    case SegmentReader::Ok:
        break;
    }
    for (;;) {
        // ExifTool reads a segment ahead of the one it handles: when the
        // next cannot be read (cut short, a length below 2, the end of the
        // file) it stops and leaves the current one unread.
        const Segment cur = next;
        if (cur.marker == Segment::None)
            break;
        const unsigned marker = cur.marker;
        if (marker == 0xda) {
            scanStarted = true;
            break; // start of scan: ExifTool reads no further segments
        }
        if (marker == 0xd9 || marker == 0x93)
            break; // EOI before any scan, or a JPEG 2000 SOD: the end, no trailer
        switch (reader.Read(cur.end, next)) {
        case SegmentReader::More:
            return {{}, reader.Need()};
        case SegmentReader::Large:
            return Ask("headers too large");
        case SegmentReader::Stop:
            next.marker = Segment::None;
            // The current segment is never handled.
            continue;
        case SegmentReader::Ok:
            break;
        }
        if (!cur.hasLength)
            continue; // SOI again, RSTn, TEM, JPEG 2000 codes: stand-alone
        Bytes seg = head + cur.data;
        const std::size_t n = cur.size;
        const std::size_t length = n + 2;
        (void)length;
        switch (marker) {
        // ExifTool reads an APPn segment by its header; one of no kind it
        // knows is skipped. Of the kinds it knows only these can hold a date
        // or name one: CIFF (APP0), EXIF, XMP, FLIR, QVCI and PARROT (APP1),
        // FlashPix (APP2, APP4), RMETA (APP5), JUMBF (APP11), PictureInfo
        // (APP12), Photoshop (APP13). JFIF, ICC, MPF, Kodak's Meta, GoPro,
        // InfiRay, Qualcomm, SPIFF, Adobe and the rest have no such tag.
        case 0xe0:
            if (n >= 14 && (StartsWith(seg, n, "II") || StartsWith(seg, n, "MM"))
                && std::memcmp(seg + 6, "HEAPJPGM", 8) == 0)
                return Ask("CIFF segment");
            // JFIF and JFXX list numbers and thumbnails; AVI1 and Ocad are
            // read too, other kinds passed over.
            if (StartsWith(seg, n, "AVI1") || StartsWith(seg, n, "Ocad"))
                mentionFree = false;
            break;
        case 0xe1: // APP1: EXIF or XMP
            if (const std::size_t hdr = ExifHeaderLength(seg, n)) {
                mentionFree = false; // "Exif Byte Order", or a warning naming EXIF
                // EXIF continued in the next APP1 ("Exif\0\0" without a TIFF
                // header after it) is joined to this one.
                if (next.marker == 0xe1 && next.hasLength && StartsWith(head + next.data, next.size, "Exif\0\0", 6)
                    && !StartsWith(head + next.data + 6, next.size - 6, "II\x2a\0", 4)
                    && !StartsWith(head + next.data + 6, next.size - 6, "MM\0\x2a", 4))
                    return Ask("EXIF in several segments");
                Bytes block = seg + std::min(hdr, n);
                const std::size_t blockSize = n - std::min(hdr, n);
                // Without a byte order, or shorter than a TIFF header, ExifTool
                // reads nothing of it (and lists no "Exif Byte Order").
                if (blockSize < 8 || !(StartsWith(block, blockSize, "II") || StartsWith(block, blockSize, "MM")))
                    break;
                ++exifCount;
                TiffState part;
                const char *reason = "";
                if (!Tiff(block, blockSize).Read(part, reason))
                    return Ask(reason);
                // A second EXIF block's dates replace the first one's, and
                // a FLIR date read before it.
                if (part.original.present)
                    flirAfterExif = false;
                MergeDate(tiff.original, part.original);
                MergeDate(tiff.create, part.create);
                MergeDate(tiff.subSecond, part.subSecond);
                tiff.subSecondUnsure = tiff.subSecondUnsure || part.subSecondUnsure;
                if (part.makerNote && MakerNoteMayBeDated(part.makerNoteData, part.makerNoteSize))
                    return Ask("maker note of a dated kind");
                if (!tiff.makerNote)
                    tiff.makerNote = part.makerNote, tiff.makerNoteData = part.makerNoteData,
                    tiff.makerNoteSize = part.makerNoteSize;
            } else if (StartsWith(seg, n, "http://ns.adobe.com/xap/1.0/\0", 29)) {
                tagsNamedByContent = true;
                if (mentionFree && XmlMayShowExif(seg + 29, n - 29))
                    mentionFree = false;
                if (++xmpCount > 1) {
                    pendingAsk = "second XMP segment";
                    break;
                }
                xmp = seg + 29;
                xmpSize = n - 29;
                if (exifCount > 0) {
                    xmpAfterExif = true;
                    xmpLowPriority = xmpLowPriority && XmpDateIsLowPriority(seg, n);
                }
            } else if (StartsWith(seg, n, "FLIR\0", 5) && n >= 8) {
                mentionFree = false;
                // Chunks numbered 0, 1, ... of one total, read when the last arrives.
                const int total = seg[7] + 1;
                if (seg[6] != flirChunks || (flirChunks > 0 && total != flirTotal) || flirChunks == total)
                    return Ask("FLIR chunks out of order");
                flirTotal = total;
                flirData.append(reinterpret_cast<const char *>(seg + 8), static_cast<qsizetype>(n - 8));
                if (++flirChunks == total) {
                    flir = ReadFlir(flirData);
                    if (flir.ask)
                        return Ask(flir.ask);
                    flirAfterExif = exifCount > 0;
                    flirData.clear();
                }
            } else if (StartsWith(seg, n, "http://ns.adobe.com/xmp/extension/\0", 35)) {
                // The chunks are joined by their offsets, in any order: a
                // word may run over from one into another, so one that
                // starts or ends with other than white space or markup is
                // not looked into.
                if (mentionFree && n > 75) {
                    auto plain = [](unsigned char c) {
                        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '/'
                               || c == '"' || c == '\'' || c == '=';
                    };
                    if (!plain(seg[75]) || !plain(seg[n - 1]) || XmlMayShowExif(seg + 75, n - 75))
                        mentionFree = false;
                }
                lowerSources = true;
                tagsNamedByContent = true;
                xmpAfterExif = true;
                if (!ExtendedXmpChunkIsLowPriority(seg, n))
                    xmpLowPriority = false;
            } else if (StartsWith(seg, n, "QVCI\0")) {
                // Casio's QVCI: a DateTimeOriginal of EXIF's priority, a
                // quality number and three short strings at fixed places.
                pendingAsk = "APP1 of a dated kind";
                static const std::pair<std::size_t, std::size_t> strings[] = {
                    {0x4d, 20}, {0x62, 7}, {0x72, 9}, {0x7c, 9}};
                for (const auto &[at, len] : strings)
                    if (mentionFree && at < n && MayShowExif(seg + at, std::min(len, n - at)))
                        mentionFree = false;
            } else if (StartsWith(seg, n, "PARROT\0") || StartsWith(seg, n, "FLIR\0")) {
                return Ask("APP1 of a dated kind");
            } else if (StartsWith(seg, n, "http") || StartsWith(seg, n, "XMP\0", 4) || Contains(seg, n, "<exif:", 6)
                       || Contains(seg, n, "<?xpacket", 9)) {
                return Ask("XMP of another header");
            }
            // Any other APP1 is passed over.
            break;
        case 0xe2:
        case 0xe4:
            if (StartsWith(seg, n, "FPXR\0"))
                return Ask("FlashPix segment");
            // An ICC profile in one chunk, of the known ones, lists no
            // "exif"; MPF, previews and the rest are not looked into.
            if (marker == 0xe2 && StartsWith(seg, n, "ICC_PROFILE\0", 12) && n >= 14 && ++iccSegments == 1
                && seg[12] == 1 && seg[13] == 1 && KnownIccProfile(seg + 14, n - 14))
                break;
            mentionFree = false;
            break;
        case 0xe5: // Ricoh's RMETA names its tags after words it holds
            mentionFree = false;
            tagsNamedByContent = true;
            if (StartsWith(seg, n, "RMETA\0", 6)
                && (ContainsNoCase(seg, n, "original") || ContainsNoCase(seg, n, "create")))
                return Ask("RMETA naming a date");
            break;
        case 0xe3:
        case 0xe6: // GoPro's GPMF has four-letter keys
        case 0xe7:
        case 0xe8:
        case 0xe9:
        case 0xea:
        case 0xee:
        case 0xef:
            // Adobe's APP14 lists numbers; the others are not looked into.
            if (marker != 0xee || !StartsWith(seg, n, "Adobe"))
                mentionFree = false;
            break;
        case 0xeb:
            mentionFree = false;
            if (!StartsWith(seg, n, "HDR_RI "))
                return Ask("APP11 other than JPEG-HDR");
            break;
        case 0xec: // APP12: "Ducky" (quality, comment) is harmless, PictureInfo is not
            if (!StartsWith(seg, n, "Ducky", 5))
                return Ask("APP12 other than Ducky");
            if (mentionFree && MayShowExif(seg + 5, n - 5)) // its comment and copyright in UCS-2
                mentionFree = false;
            break;
        case 0xed: { // APP13: Photoshop resources, IPTC among them
            // ExifTool matches these headers as patterns: the "." stands
            // for any byte but a line feed.
            if (n >= 19 && StartsWith(seg, n, "Adobe_Photoshop2") && seg[16] != '\n'
                && std::memcmp(seg + 17, "5:", 2) == 0)
                return Ask("old Photoshop segment");
            if (!(n >= 14 && StartsWith(seg, n, "Photoshop 3") && seg[11] != '\n'
                  && std::memcmp(seg + 12, "0\0", 2) == 0)) {
                mentionFree = false;
                break; // Adobe_CM, or skipped
            }
            if (++photoshopCount > 1)
                return Ask("second Photoshop segment");
            // Resources are read as ExifTool reads them: it stops quietly
            // at the first one of an unknown type or that does not fit.
            std::size_t r = 14;
            while (r + 8 < n) {
                const bool photoshop = std::memcmp(seg + r, "8BIM", 4) == 0;
                if (!photoshop && std::memcmp(seg + r, "PHUT", 4) != 0 && std::memcmp(seg + r, "DCSR", 4) != 0
                    && std::memcmp(seg + r, "AgHg", 4) != 0 && std::memcmp(seg + r, "MeSa", 4) != 0)
                    break;
                const unsigned id = (static_cast<unsigned>(seg[r + 4]) << 8) | seg[r + 5];
                const std::size_t nameLen = seg[r + 6];
                std::size_t at = r + 7 + nameLen + ((nameLen & 1u) ? 0 : 1);
                if (at + 4 > n)
                    break;
                const std::size_t size = (static_cast<std::size_t>(seg[at]) << 24) | (seg[at + 1] << 16)
                                         | (seg[at + 2] << 8) | seg[at + 3];
                at += 4;
                if (size > n - at)
                    break;
                // EXIF (and XMP) inside Photoshop data can replace the date.
                if (photoshop && (id == 0x0422 || id == 0x0423 || id == 0x0424))
                    return Ask("EXIF or XMP in Photoshop data");
                // IPTC's DateCreated and TimeCreated make a DateTimeOriginal
                // when no other exists.
                if (photoshop && id == 0x0404 && ++iptcBlocks == 1)
                    ReadIptc(seg + at, size, iptc);
                // Thumbnails are listed as binary data, the IPTC digest in
                // hex; other resources' values may hold text.
                if (mentionFree
                    && (photoshop && id == 0x0404 ? IptcMayShowExif(seg + at, size)
                                              : !(photoshop && (id == 0x0409 || id == 0x040c || id == 0x0425))
                                                    && MayShowExif(seg + at, size)))
                    mentionFree = false;
                r = at + size + (size & 1u);
            }
            break;
        }
        case 0xfe: // COM: listed under its own label
        case 0x64: // CME, a JPEG 2000 comment
            if (mentionFree && MayShowExif(seg, n))
                mentionFree = false;
            break;
        default:
            // SOFn, DHT, DQT, DRI, J2C codes and markers of no known kind:
            // no tag of theirs carries a date.
            if (marker >= 0xe0 && marker <= 0xef)
                return Ask("APPn segment of other kinds");
            break;
        }
    }
    if (scanStarted && skipped > 0 && IdentifyTrailer(tail, tailLen) != TrailerKind::None)
        return Ask("trailer of a JPEG behind an unknown header"); // its offsets count from the file's start
    if (scanStarted && IdentifyTrailer(tail, tailLen) != TrailerKind::None) {
        // Only IPTC's DateCreated and TimeCreated in a trailer can change
        // the date, and only when no DateTimeOriginal exists otherwise.
        const TrailerFacts trailers = ReadTrailers(readAt, fileSize, !tiff.original.present);
        if (trailers.ask)
            return Ask(trailers.ask);
        if (trailers.textual)
            mentionFree = false;
        if (trailers.iptcBlocks > 0) {
            // Read after every segment, the trailer's IPTC is the one the
            // listing shows when no other IPTC or XMP names these tags.
            if (trailers.iptcBlocks > 1 || iptc.dates || iptc.times || iptc.ask || xmpCount || lowerSources)
                return Ask("IPTC date in a trailer");
            iptc = trailers.iptc;
        }
    }
    // A date line counts only when the listing mentions EXIF. Without an
    // EXIF block, what the segments read list is known: fixed labels
    // (none of those of JFIF, XMP, IPTC, Photoshop, ICC, QVCI, Ducky, Adobe
    // and PhotoMechanic holds "exif", but for IPTC's 2:232 and the XMP
    // names that spell it), numbers, and text that was checked above.
    if (exifCount == 0 && mentionFree) {
        Answer undated;
        undated.result.kind = JpegDate::Kind::NoDate;
        return undated;
    }
    if (pendingAsk)
        return Ask(pendingAsk);
    if (tiff.makerNote && MakerNoteMayBeDated(tiff.makerNoteData, tiff.makerNoteSize))
        return Ask("maker note of a dated kind");
    if (flirChunks != flirTotal)
        return Ask("FLIR chunks missing");
    // A dated answer, with the sub-second the listing shows when that is sure.
    auto dated = [&](const QByteArray &date) {
        Answer d;
        d.result.kind = JpegDate::Kind::Date;
        d.result.date = DateText(date);
        d.result.subSecondKnown = !tiff.subSecondUnsure && !tagsNamedByContent;
        if (d.result.subSecondKnown && tiff.subSecond.present)
            d.result.subSecond = QString::fromLatin1(tiff.subSecond.text);
        return d;
    };
    Answer a;
    if (flir.date && (flirAfterExif || !tiff.original.present)) {
        // The later of two dates of equal priority is listed.
        if (exifCount == 0)
            return Ask("FLIR date without EXIF");
        return dated(*flir.date);
    }
    if (tiff.original.present) {
        // EXIF's DateTimeOriginal has the highest priority, unless an XMP
        // packet after it holds a DateTimeOriginal of equal priority.
        if (xmpAfterExif && !xmpLowPriority)
            return Ask("XMP date of unknown priority");
        return dated(tiff.original.text);
    }
    // Without it, XMP, IPTC, maker notes and the like may supply one.
    if (lowerSources)
        return Ask("extended XMP without EXIF date");
    if (tiff.makerNote)
        return Ask("maker note without EXIF date"); // Kodak's can build a DateTimeOriginal
    if (iptcBlocks > 1 || iptc.ask || iptc.dates > 1 || iptc.times > 1)
        return Ask(iptc.ask ? iptc.ask : "IPTC dates twice");
    XmpFacts facts;
    if (xmp) {
        facts = XmpScan(xmp, xmpSize).Run();
        if (facts.ask)
            return Ask(facts.ask);
        if (facts.originals > 1 || facts.creates > 1)
            return Ask("XMP date twice");
    }
    auto fromXmp = [&](const QByteArray &raw) {
        // The listing mentions EXIF (its "Exif Byte Order" line) only with an EXIF block.
        const std::optional<QByteArray> text = XmpDateText(raw);
        if (!(exifCount > 0 || facts.mentionsExif) || !text)
            return Ask("XMP date");
        return dated(*text);
    };
    if (facts.originals)
        return fromXmp(facts.original);
    if (iptc.times) {
        // The composite needs both, and a DateCreated of any kind that is not
        // empty or "0": an XMP one of that sort would be taken instead.
        const std::optional<QByteArray> text = iptc.dates ? IptcDateTime(iptc.date, iptc.time) : std::nullopt;
        if (!text || facts.oddDateCreated || !(exifCount > 0 || facts.mentionsExif))
            return Ask("IPTC date");
        return dated(*text);
    }
    if (!tiff.create.present && facts.creates)
        return fromXmp(facts.create);
    if (tiff.create.present)
        return dated(tiff.create.text);
    a.result.kind = JpegDate::Kind::NoDate;
    return a;
}

} // namespace

JpegDate ReadJpegDate(QByteArrayView file)
{
    Bytes data = reinterpret_cast<Bytes>(file.data());
    const auto size = static_cast<std::size_t>(file.size());
    const std::size_t tailLen = std::min(size, TailSize);
    auto readAt = [data, size](unsigned char *into, std::size_t count, std::size_t at) {
        if (at > size || count > size - at)
            return false;
        if (count)
            std::memcpy(into, data + at, count);
        return true;
    };
    Answer a = Walk(data, size, size, data + size - tailLen, tailLen, readAt);
    return a.result;
}

JpegDate ReadJpegDate(const QString &path)
{
    // Opened without waiting, so that a FIFO or a device never blocks, and
    // then read only when it is a regular file.
    const Platform::File file = Platform::File::Open(QFile::encodeName(path), Platform::OpenMode::Read,
                                                     Platform::NoTerminal | Platform::NoWait);
    if (!file.IsOpen())
        return Ask("cannot open").result;
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(file.Descriptor());
    if (!status || !status->IsRegular())
        return Ask("not a regular file").result;
    const Platform::FileIdentity identity{status->device, status->inode, status->size, status->mtimeNs, true, false};
    auto read = [&identity](JpegDate date) {
        date.identity = identity;
        return date;
    };
    const auto size = static_cast<std::size_t>(status->size);

    auto readAt = [fd = file.Descriptor(), size](unsigned char *into, std::size_t count, std::size_t at) {
        if (at > size || count > size - at)
            return false;
        return Platform::ReadAt(fd, into, static_cast<qint64>(count), static_cast<qint64>(at));
    };

    static_assert(TailSize == Platform::HashTailBytes, "the content hash covers the tail the reader reads");
    std::array<unsigned char, TailSize> tail{};
    const std::size_t tailLen = std::min(size, TailSize);
    if (!readAt(tail.data(), tailLen, size - tailLen))
        return read(Ask("read error").result);

    thread_local std::vector<unsigned char> head;
    std::size_t want = std::min(size, FirstRead);
    std::size_t have = 0;
    for (;;) {
        if (head.size() < want)
            head.resize(want);
        if (!readAt(head.data() + have, want - have, have))
            return read(Ask("read error").result);
        have = want;
        Answer a = Walk(head.data(), have, size, tail.data(), tailLen, readAt);
        // The bytes read also name the file for the journal.
        auto hashed = [&](JpegDate date) {
            date.content = Platform::HashOfParts(QByteArrayView(head.data(), static_cast<qsizetype>(have)),
                                                 QByteArrayView(tail.data(), static_cast<qsizetype>(tailLen)),
                                                 status->size);
            return read(std::move(date));
        };
        if (a.needBytes <= have)
            return hashed(a.result);
        want = std::min({a.needBytes, size, MaxHeader});
        if (want <= have)
            return hashed(Ask("headers too large").result);
    }
}

} // namespace Rename
