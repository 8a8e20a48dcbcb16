/*
 * Records the files of the program's Samples folder in the settings store and restores them into a
 * file list. SaveSampleList joins their full paths with '|' and scrambles the text before writing
 * it under "Snapshot"; LoadSampleFiles unscrambles that value, adds each existing, not yet listed
 * entry, then offers to open the folder. Both directions share Transform and differ only in its
 * step.
 */
#include "app/SampleFiles.h"

#include "platform/Events.h"
#include "platform/RuntimeError.h"
#include "rename/FileRoutines.h"
#include "scan/AddFolder.h"

#include <QDir>

namespace SampleFiles {

namespace {

using Step = int (*)(int c, int d);

// Throws ErrOverflow before any work when the input is longer than MaxScrambleLength. Key bytes
// are reused in a cycle; with an empty key every d is 0. Each step result becomes one output
// character.
QString Transform(const QByteArray &bytes, const QString &key, Platform::CodePage cp, Step step)
{
    if (bytes.size() > MaxScrambleLength)
        throw Platform::RuntimeError(Platform::ErrOverflow, QStringLiteral("Overflow"));
    const QByteArray keyBytes = Platform::Encode(key, cp);
    QString result;
    result.reserve(bytes.size());
    qsizetype k = 0;
    for (const char b : bytes) {
        Platform::DoEvents();
        const int c = static_cast<unsigned char>(b);
        const int d = keyBytes.isEmpty() ? 0 : static_cast<unsigned char>(keyBytes.at(k));
        if (++k >= keyBytes.size())
            k = 0;
        result.append(QChar(static_cast<char16_t>(step(c, d))));
    }
    return result;
}

} // namespace

QString SampleFolder(const QString &programFolder, QChar sep)
{
    return programFolder + sep + QStringLiteral("Samples");
}

// Example: names a.jpg and b.jpg under /p with '/' give "/p/Samples/a.jpg|/p/Samples/b.jpg"; no
// names give an empty text.
QString SampleListText(const QString &programFolder, const QStringList &names, QChar sep)
{
    QString text;
    for (const QString &name : names)
        text += SampleFolder(programFolder, sep) + sep + name + QLatin1Char('|');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

QString ScrambleText(const QString &text, const QString &key, Platform::CodePage cp)
{
    // Example: byte 200 with key byte 100 sums to 300, which wraps to 45.
    return Transform(Platform::Encode(text, cp), key, cp, [](int c, int d) {
        const int s = c + d;
        return s > 255 ? s - 255 : s;
    });
}

QString UnscrambleText(const QString &text, const QString &key, Platform::CodePage cp)
{
    QByteArray codes;
    codes.reserve(text.size());
    for (const QChar ch : text)
        codes.append(static_cast<char>(ch.unicode() <= 255 ? ch.unicode() : '?'));
    // The reverse step: 45 with key byte 100 gives -55, lifted back to 200. A scrambled character
    // never exceeds 255, so any that does became '?' above.
    const QString bytes = Transform(codes, key, cp, [](int c, int d) {
        const int s = c - d;
        return s < 1 ? s + 255 : s;
    });
    QByteArray plain;
    plain.reserve(bytes.size());
    for (const QChar ch : bytes)
        plain.append(static_cast<char>(ch.unicode()));
    return Platform::Decode(plain, cp);
}

bool IsTextInList(const FileListing::FileList &list, const QString &text)
{
    bool found = false;
    for (int i = 1; i <= list.Count(); ++i)
        if (list.ItemText(i) == text)
            found = true;
    return found;
}

void SaveSampleList(Platform::SettingsStore &store, const QString &programFolder)
{
    const QString folder = SampleFolder(programFolder);
    const QStringList names = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    const QString scrambled = ScrambleText(SampleListText(programFolder, names), QString::fromLatin1(ScrambleKey));
    store.Write(QStringLiteral("Snapshot"), scrambled);
}

void LoadSampleFiles(FileListing::FileList &list, Platform::SettingsStore &store, Platform::Dialogs &dialogs,
                     const QString &programFolder, const std::function<void(const QUrl &)> &openFolder)
{
    const QString recorded =
        UnscrambleText(store.Read(QStringLiteral("Snapshot")), QString::fromLatin1(ScrambleKey));
    if (!recorded.isEmpty()) {
        for (const QString &entry : recorded.split(QLatin1Char('|')))
            if (Main::FileExists(entry) && !IsTextInList(list, entry))
                list.Add(entry);
    }
    if (dialogs.MessageBox(QString::fromLatin1(OpenFolderQuestion), Platform::Buttons::YesNo)
        == Platform::Answer::Yes)
        openFolder(QUrl::fromLocalFile(SampleFolder(programFolder) + QLatin1Char('/')));
}

} // namespace SampleFiles
