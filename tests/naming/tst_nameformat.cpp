// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/ClockOffset.h"
#include "naming/NameFormat.h"
#include "platform/RuntimeError.h"

#include <QTest>

using namespace Rename;

// Each pair of slots checks one function from the naming headers: a _data slot supplies the rows,
// and its partner fetches and compares them.
class TestNameFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Offsets as written, and what is refused.
    void clockOffset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1 with `refused`
        QTest::addColumn<bool>("refused");
        // The form is an optional sign, an optional "Nd " day part, then H:MM with optional :SS.
        // For example, "+1d 02:00:00" is 86400 + 7200 = 93600, and "+49:30:15" is 49*3600 + 30*60
        // + 15 = 178215, since hours may pass 24.
        QTest::newRow("an hour") << "+1:00:00" << 3600LL << false;
        QTest::newRow("no sign, no seconds") << "0:05" << 300LL << false;
        QTest::newRow("minus five minutes") << "-0:05" << -300LL << false;
        QTest::newRow("a day and two hours") << "+1d 02:00:00" << 93600LL << false;
        QTest::newRow("minus days") << "-3d 0:00" << -259200LL << false;
        QTest::newRow("hours past a day") << "+49:30:15" << 178215LL << false;
        // The limit is 36500 days, which is 36500 * 86400 = 3153600000 seconds, either way. The
        // next row, one second more, is refused.
        QTest::newRow("the longest") << "-36500d 0:00" << -MaxOffsetSeconds << false;
        QTest::newRow("longer than that") << "+36500d 0:00:01" << -1LL << true;
        QTest::newRow("huge hours") << "+99999999999:00" << -1LL << true;
        QTest::newRow("huge days") << "+999999999999999999999d 1:00" << -1LL << true;
        // Minutes and seconds must be two digits below 60.
        QTest::newRow("minutes of 60") << "+1:60" << -1LL << true;
        QTest::newRow("seconds of 60") << "+1:00:60" << -1LL << true;
        QTest::newRow("one-digit minutes") << "+1:5" << -1LL << true;
        QTest::newRow("hours only") << "+1" << -1LL << true;
        QTest::newRow("two signs") << "+-1:00" << -1LL << true;
        QTest::newRow("days without a space") << "+1d02:00" << -1LL << true;
        // Nothing may surround the offset: a leading space, a trailing line end, a control byte
        // and a replacement character are all refused, as are digits outside ASCII.
        QTest::newRow("spaces around") << " +1:00" << -1LL << true;
        QTest::newRow("line end after") << "+1:00\n" << -1LL << true;
        QTest::newRow("control byte") << "+1:0\x01" << -1LL << true;
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("+\u0661:00") << -1LL << true;
        QTest::newRow("replacement character of a bad byte") << QString::fromUtf8("+1:00\ufffd") << -1LL << true;
        QTest::newRow("dots") << "../1:00" << -1LL << true;
        QTest::newRow("empty") << "" << -1LL << true;
    }

    void clockOffset()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QFETCH(bool, refused);
        const std::optional<qint64> read = ParseClockOffset(text);
        // An empty optional means refused, and only a parsed offset has its seconds compared.
        QCOMPARE(!read, refused);
        if (read)
            QCOMPARE(*read, seconds);
    }

    // "CAMERA=OFFSET": the camera is what comes before the last "=".
    void clockShift_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("camera"); // "-" when refused
        QTest::addColumn<qint64>("seconds");
        // With no "=" at all, the camera is empty and the shift applies to every photo.
        QTest::newRow("every photo") << "+1:00:00" << "" << 3600LL;
        QTest::newRow("one camera") << "Canon EOS 5D #123=-0:05" << "Canon EOS 5D #123" << -300LL;
        // The split is at the last "=", so "A=B=+0:01" gives camera "A=B" and 60 seconds.
        QTest::newRow("an equals sign in the name") << "A=B=+0:01" << "A=B" << 60LL;
        // An empty camera before the "=", or an empty offset after it, refuses the whole text.
        QTest::newRow("no camera before =") << "=+1:00" << "-" << 0LL;
        QTest::newRow("no offset after =") << "Canon=" << "-" << 0LL;
        // The camera name is kept as written, control bytes included.
        QTest::newRow("name of control bytes") << "\x01\x1b[31m=+1:00" << "\x01\x1b[31m" << 3600LL;
    }

    void clockShift()
    {
        QFETCH(QString, text);
        QFETCH(QString, camera);
        QFETCH(qint64, seconds);
        const std::optional<ClockShift> shift = ParseClockShift(text);
        QCOMPARE(shift.has_value(), camera != QLatin1String("-"));
        if (!shift)
            return;
        QCOMPARE(shift->camera, camera);
        QCOMPARE(shift->seconds, seconds);
        // `given` is the offset text as written. With no "=", lastIndexOf gives -1 and mid(0) is
        // the whole text.
        QCOMPARE(shift->given, text.mid(text.lastIndexOf(QLatin1Char('=')) + 1));
    }

    // Dates moved across days, months, years and leap days.
    void shiftDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("shifted"); // "" when it cannot be moved
        // Dates are colon-separated fields ending in ":". The result is always six plain fields,
        // so a fraction and a zone are dropped and missing seconds become "00".
        QTest::newRow("an hour") << "2019:06:15:14:03:22:" << "+1:00:00" << "2019:06:15:15:03:22:";
        QTest::newRow("into the next day") << "2019:06:15:23:30:00:" << "+1:00" << "2019:06:16:00:30:00:";
        // 2019 is no leap year, so five minutes before 1 March at 00:02 is 28 February at 23:57.
        QTest::newRow("back over a month end") << "2019:03:01:00:02:00:" << "-0:05" << "2019:02:28:23:57:00:";
        QTest::newRow("onto a leap day") << "2020:02:28:23:00:00:" << "+1:00" << "2020:02:29:00:00:00:";
        QTest::newRow("over a leap day") << "2020:02:28:12:00:00:" << "+1d 0:00" << "2020:02:29:12:00:00:";
        QTest::newRow("over the year's end") << "2018:12:31:23:59:59:" << "+0:00:01" << "2019:01:01:00:00:00:";
        // The offset is added as plain seconds, with no local-time rules, so 01:30 plus one hour
        // is 02:30 even on a day when clocks jump.
        QTest::newRow("no summer time: exactly the offset") << "2019:03:31:01:30:00:" << "+1:00"
                                                           << "2019:03:31:02:30:00:";
        QTest::newRow("fraction and zone dropped") << "2016:06:27:15:29:42.041-04:00:" << "+0:00"
                                                   << "2016:06:27:15:29:42:";
        QTest::newRow("missing seconds") << "2011:06:14:15:47+02:00:" << "+0:01" << "2011:06:14:15:48:00:";
        // Dates that do not exist, such as 30 February or hour 24, cannot be moved, and neither
        // can results before year 1 or after year 9999, blank fields or letters.
        QTest::newRow("no such day") << "2019:02:30:12:00:00:" << "+1:00" << "";
        QTest::newRow("hour 24") << "2019:02:03:24:00:00:" << "+1:00" << "";
        QTest::newRow("before year 1") << "0001:01:01:00:10:00:" << "-1:00" << "";
        QTest::newRow("past year 9999") << "9999:12:31:23:30:00:" << "+1:00" << "";
        QTest::newRow("blank date") << "    :  :  :  :  :  :" << "+1:00" << "";
        QTest::newRow("letters") << "2019:06:1x:14:03:22:" << "+1:00" << "";
    }

    void shiftDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, offset);
        QFETCH(QString, shifted);
        // Every offset in these rows parses, so the optional is dereferenced without a check.
        const std::optional<QString> moved = ShiftDate(date, *ParseClockOffset(offset));
        QCOMPARE(moved.value_or(QString()), shifted);
    }

    void stamp_data()
    {
        QTest::addColumn<QString>("custom"); // empty: the standard format
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("stamp");
        const QString d = QStringLiteral("2019:06:15:14:03:22:");
        // The tokens YYYY, MM, DD, HH, NN and SS are upper case only. They are replaced wherever
        // they occur, even inside words: "SUMMER" gives SU + 06 + ER, and "ADDRESS" gives A + 15 +
        // RE + 22.
        QTest::newRow("standard") << "" << d << "2019-06-15-14_03_22";
        QTest::newRow("words and dots") << "Photo YYYY.MM.DD" << d << "Photo 2019.06.15";
        QTest::newRow("parentheses vanish") << "Holiday (YYYY-MM-DD) HHhNN" << d << "Holiday 2019-06-15 14h03";
        QTest::newRow("no two-letter year") << "DD-MM-YY" << d << "15-06-YY";
        QTest::newRow("lower case is text") << "yyyy-mm-dd" << d << "yyyy-mm-dd";
        QTest::newRow("tokens inside words") << "SUMMER YYYY" << d << "SU06ER 2019";
        QTest::newRow("ADDRESS") << "ADDRESS" << d << "A15RE22";
        // Matching runs from left to right and does not reuse characters: "MMM" becomes 06 then
        // "M", and "YYYYY" becomes 2019 then "Y".
        QTest::newRow("MMM and YYYYY") << "MMM YYYYY" << d << "06M 2019Y";
        QTest::newRow("parentheses without token") << "Trip (2019)" << d << "Trip 2019";
        QTest::newRow("token twice") << "YYYY YYYY" << d << "2019 2019";
        QTest::newRow("no token") << "Trip" << d << "Trip";
        // Parentheses are removed whether or not they hold a token, so "()" leaves an empty stamp.
        QTest::newRow("only parentheses") << "()" << d << "";
        QTest::newRow("time-zone suffix") << ""
                                          << "2019:06:15:14:03:22+02:00:"
                                          << "2019-06-15-14_03_22";
        QTest::newRow("fraction and zone, custom") << "DD-HH_NN_SS"
                                                   << "2016:06:27:15:29:42.041-04:00:"
                                                   << "27-15_29_42";
        QTest::newRow("no seconds, zone") << ""
                                          << "2011:06:14:15:47+02:00:"
                                          << "2011-06-14-15_47_00";
        // The date's sixth field is "../x". In the stamp its "/" has become "_", so a date value
        // cannot add a folder step.
        QTest::newRow("separator in a field") << ""
                                              << "2019:06:15:14:03:../x"
                                              << "2019-06-15-14_03_.._x";
    }

    void stamp()
    {
        QFETCH(QString, custom);
        QFETCH(QString, date);
        QFETCH(QString, stamp);
        // An empty custom string selects the standard format; otherwise the custom one is used
        // with its parentheses removed (see fixFormat).
        const QString format = FixNameFormat(custom.isEmpty(), !custom.isEmpty(), custom);
        QCOMPARE(BuildDateStamp(format, date), stamp);
    }

    // The six fields, and what follows the seconds, as the reader gives D
    // (spaces as ":", a ":" at the end).
    void dateFields_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("fields"); // empty: cannot be read
        QTest::addColumn<QString>("fraction");
        QTest::addColumn<QString>("zone");
        const QStringList d{"2019", "06", "15", "14", "03", "22"};
        // After the seconds, a "." starts the fraction. The zone is "Z", ±HH:MM or ±HHMM, either
        // attached to the seconds or as its own field after a colon.
        QTest::newRow("plain") << "2019:06:15:14:03:22:" << d << "" << "";
        QTest::newRow("no final colon") << "2019:06:15:14:03:22" << d << "" << "";
        QTest::newRow("fraction") << "2019:06:15:14:03:22.90:" << d << "90" << "";
        QTest::newRow("fraction and zone") << "2019:06:15:14:03:22.041-04:00:" << d << "041" << "-04:00";
        QTest::newRow("zone Z") << "2019:06:15:14:03:22Z:" << d << "" << "Z";
        QTest::newRow("zone of four digits") << "2019:06:15:14:03:22+0200:" << d << "" << "+0200";
        QTest::newRow("zone apart") << "2019:06:15:14:03:22:-04:00:" << d << "" << "-04:00";
        QTest::newRow("dot without digits") << "2019:06:15:14:03:22.:" << d << "" << "";
        // Five fields are enough: the seconds default to "00", and a zone can follow the minutes.
        QTest::newRow("no seconds") << "2019:06:15:14:03:" << QStringList{"2019", "06", "15", "14", "03", "00"}
                                    << "" << "";
        QTest::newRow("no seconds, zone") << "2011:06:14:15:47+02:00:"
                                          << QStringList{"2011", "06", "14", "15", "47", "00"} << "" << "+02:00";
        // Anything else after the seconds stays as it was: the field as written.
        QTest::newRow("word after the second") << "2019:06:15:14:03:22PM:"
                                               << QStringList{"2019", "06", "15", "14", "03", "22PM"} << "" << "";
        QTest::newRow("control character") << "2019:06:15:14:03:22\x1b:"
                                           << QStringList{"2019", "06", "15", "14", "03", "22\x1b"} << "" << "";
        QTest::newRow("zone then text") << "2019:06:15:14:03:22+02x:"
                                        << QStringList{"2019", "06", "15", "14", "03", "22+02x"} << "" << "";
        // A seventh plain field is ignored.
        QTest::newRow("seventh field") << "2019:06:15:14:03:22:07:"
                                       << QStringList{"2019", "06", "15", "14", "03", "22"} << "" << "";
        QTest::newRow("separator in the second") << "2019:06:15:14:03:../x:"
                                                 << QStringList{"2019", "06", "15", "14", "03", "../x"} << "" << "";
        // A fraction of any length is kept whole.
        QTest::newRow("huge fraction") << "2019:06:15:14:03:22." + QString(100000, QLatin1Char('9')) + ":" << d
                                       << QString(100000, QLatin1Char('9')) << "";
        // Fewer than five fields, a minute that is not digits or an empty hour leaves the date
        // unread.
        QTest::newRow("four fields") << "2019:06:15:14:" << QStringList() << "" << "";
        QTest::newRow("five, minute not digits") << "2019:06:15:14:x3:" << QStringList() << "" << "";
        QTest::newRow("five, hour empty") << "2019:06:15::03:" << QStringList() << "" << "";
        QTest::newRow("empty") << ":" << QStringList() << "" << "";
    }

    void dateFields()
    {
        QFETCH(QString, date);
        QFETCH(QStringList, fields);
        QFETCH(QString, fraction);
        QFETCH(QString, zone);
        const std::optional<DateFields> d = ReadDateFields(date);
        QCOMPARE(d.has_value(), !fields.isEmpty());
        if (!d)
            return;
        // The fields are a fixed array, turned into a QStringList for the comparison.
        QCOMPARE(QStringList(std::cbegin(d->fields), std::cend(d->fields)), fields);
        QCOMPARE(d->fraction, fraction);
        QCOMPARE(d->zone, zone);
    }

    // The sub-second that orders a burst: the tag, else the date's fraction.
    void burstSubSecond_data()
    {
        QTest::addColumn<QString>("subSecTime");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("micros");
        const QString plain = QStringLiteral("2019:06:15:14:03:22:");
        // The digits are read as a decimal fraction of a second and given in microseconds: "90" is
        // 0.90 s = 900000, and "041" is 41000. Spaces around the digits are trimmed, and digits
        // past the sixth are cut off, so "12345678" gives 123456.
        QTest::newRow("two digits") << "90" << plain << 900000;
        QTest::newRow("leading zero") << "041" << plain << 41000;
        QTest::newRow("padded with spaces") << " 5 " << plain << 500000;
        QTest::newRow("past the sixth digit") << "12345678" << plain << 123456;
        QTest::newRow("zero") << "0" << plain << 0;
        // The tag wins over the date's fraction. The fraction is used only when the tag is empty
        // or cannot be read, as with "9x".
        QTest::newRow("tag before the fraction") << "10" << "2019:06:15:14:03:22.90:" << 100000;
        QTest::newRow("fraction when no tag") << "" << "2019:06:15:14:03:22.90-04:00:" << 900000;
        QTest::newRow("unreadable tag, fraction") << "9x" << "2019:06:15:14:03:22.5:" << 500000;
        // -1 means there is no sub-second: there is no tag and no fraction, or the tag has a sign,
        // a control byte or a digit outside ASCII and the date has no fraction to fall back on.
        QTest::newRow("neither") << "" << plain << -1;
        QTest::newRow("sign") << "-5" << plain << -1;
        QTest::newRow("control byte") << "9\x01" << plain << -1;
        QTest::newRow("not a digit in Unicode's sense only") << QString::fromUtf8("\u0669") << plain << -1;
        // 100000 nines are cut to their first six digits, 999999.
        QTest::newRow("huge") << QString(100000, QLatin1Char('9')) << plain << 999999;
    }

    void burstSubSecond()
    {
        QFETCH(QString, subSecTime);
        QFETCH(QString, date);
        QFETCH(int, micros);
        QCOMPARE(BurstSubSecond(subSecTime, date), micros);
    }

    // A custom format with no date token names every photo alike; tokens in
    // another case are text, and named in the refusal.
    void tokens_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<QStringList>("lookalikes");
        // FormatHasToken is true when any upper-case token is present. TokenLookalikes lists
        // tokens typed in another case, each once, in order of first appearance, so "Yyyy dd dd"
        // gives "Yyyy" and "dd".
        QTest::newRow("standard") << QString::fromLatin1(StandardFormat) << true << QStringList();
        QTest::newRow("one token") << "Trip SS" << true << QStringList();
        QTest::newRow("no token") << "Trip" << false << QStringList();
        QTest::newRow("lower case") << "yyyy-mm-dd" << false << QStringList{"yyyy", "mm", "dd"};
        QTest::newRow("mixed case, repeated") << "Yyyy dd dd" << false << QStringList{"Yyyy", "dd"};
        QTest::newRow("one real token among lookalikes") << "yyyy-MM" << true << QStringList{"yyyy"};
        // "Dinner" holds "nn", a lookalike of NN, although no token was meant.
        QTest::newRow("inside a word") << "Dinner" << false << QStringList{"nn"};
        QTest::newRow("empty") << "" << false << QStringList();
        // Bytes that are not UTF-8 text, and control bytes, yield neither a token nor a lookalike.
        QTest::newRow("not text and control bytes") << QString::fromUtf8("\xff\xfe\x01..") << false << QStringList();
    }

    void tokens()
    {
        QFETCH(QString, format);
        QFETCH(bool, hasToken);
        QFETCH(QStringList, lookalikes);
        QCOMPARE(FormatHasToken(format), hasToken);
        QCOMPARE(TokenLookalikes(format), lookalikes);
    }

    void fixFormat()
    {
        // The first flag forces the standard format whatever the custom text is. With only the
        // second flag, the custom text is used with its parentheses removed. With neither flag the
        // format is empty.
        QCOMPARE(FixNameFormat(true, true, QStringLiteral("x")), QStringLiteral("YYYY-MM-DD-HH_NN_SS"));
        QCOMPARE(FixNameFormat(false, true, QStringLiteral("(YYYY)-(MM)")), QStringLiteral("YYYY-MM"));
        QCOMPARE(FixNameFormat(false, false, QStringLiteral("YYYY")), QString());
    }

    void usableDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("usable");
        // At least five fields are needed. Blank fields do not count, and an all-zero date is
        // unusable even with a fraction or a zone.
        QTest::newRow("normal") << "2019:06:15:14:03:22:" << true;
        QTest::newRow("exactly six fields") << "2019:06:15:14:03:22" << true;
        QTest::newRow("empty value") << ":" << false;
        QTest::newRow("four fields") << "2019:06:15:14:" << false;
        QTest::newRow("blank camera date") << "::::::::::" << false;
        // A single non-zero digit in any field, such as the year "1" or the month "01", is enough
        // to make the date usable.
        QTest::newRow("one digit is enough") << "1::::::" << true;
        QTest::newRow("no seconds") << "2011:06:14:15:47:" << true;
        QTest::newRow("zeros with a fraction") << "0000:00:00:00:00:00.123:" << false;
        QTest::newRow("unset camera clock") << "0000:00:00:00:00:00:" << false;
        QTest::newRow("zeros with a time zone") << "0000:00:00:00:00:00+00:00:" << false;
        QTest::newRow("a zero year is still a date") << "0000:01:00:00:00:00:" << true;
    }

    void usableDate()
    {
        QFETCH(QString, date);
        QFETCH(bool, usable);
        QCOMPARE(IsUsableDate(date), usable);
    }

    // The folder of a new name comes from the user's format, never from the photo.
    void stampStaysInFolder_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("stays");
        // The check fails when a folder step built from the photo's date is exactly "." or "..".
        // "..x" stays a name, and a ".." the user typed in the format itself is allowed.
        QTest::newRow("ordinary date in sub-folders") << "YYYY/MM/DD"
                                                      << "2019:06:15:14:03:22:" << true;
        QTest::newRow("dot-dot year") << "YYYY/MM/DD"
                                      << "..:06:15:14:03:22:" << false;
        QTest::newRow("dot fields side by side") << "YYYYMM/DD"
                                                 << ".:.:15:14:03:22:" << false;
        QTest::newRow("single dot folder") << "YYYY/MM"
                                           << ".:06:15:14:03:22:" << false;
        QTest::newRow("dots inside a longer name") << "YYYY/MM"
                                                   << "..x:06:15:14:03:22:" << true;
        QTest::newRow("dot-dot typed by the user") << "../YYYY"
                                                   << "2019:06:15:14:03:22:" << true;
        // Two "." fields side by side make ".." even in the name part, with no "/" at all, and
        // this is refused too.
        QTest::newRow("dots in the last component only") << "YYYYMM"
                                                         << ".:.:15:14:03:22:" << false;
        // The "/" inside the year becomes "_" in the stamp, so ".._.." is an ordinary name and the
        // result stays in the folder.
        QTest::newRow("separator in a field stays a name") << "YYYY/MM"
                                                           << "../..:06:15:14:03:22:" << true;
    }

    void stampStaysInFolder()
    {
        QFETCH(QString, format);
        QFETCH(QString, date);
        QFETCH(bool, stays);
        QCOMPARE(StampStaysInFolder(format, BuildDateStamp(format, date), QLatin1Char('/')), stays);
    }

    // Each "/" of a format is a folder step; empty steps collapse. A format
    // whose name part is empty gives no name at all.
    void foldersAndName_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("givesName");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("name");
        // SplitStamp cuts the stamp at each "/". Empty steps, including one before a leading "/",
        // are dropped. The part after the last "/" is the name, and a lone space counts as a name.
        QTest::newRow("no folder") << "YYYY-MM-DD" << true << QStringList() << "2019-06-15";
        QTest::newRow("year and month folders")
            << "YYYY/MM/DD-HH_NN_SS" << true << QStringList{"2019", "06"} << "15-14_03_22";
        QTest::newRow("empty steps collapse") << "YYYY//(MM)///DD" << true << QStringList{"2019", "06"} << "15";
        QTest::newRow("leading separator") << "/YYYY" << true << QStringList() << "2019";
        QTest::newRow("a space is a name") << "YYYY/ " << true << QStringList{"2019"} << " ";
        // FormatGivesName is false when the name part is empty once parentheses are removed. A
        // format ending in "/" still yields its folders but no name.
        QTest::newRow("empty") << "" << false << QStringList() << "";
        QTest::newRow("only parentheses") << "()" << false << QStringList() << "";
        QTest::newRow("ends in a separator") << "YYYY/MM/" << false << QStringList{"2019", "06"} << "";
        QTest::newRow("only a separator") << "(/)" << false << QStringList() << "";
    }

    void foldersAndName()
    {
        QFETCH(QString, custom);
        QFETCH(bool, givesName);
        QFETCH(QStringList, folders);
        QFETCH(QString, name);
        const QString format = FixNameFormat(false, true, custom);
        QCOMPARE(FormatGivesName(format, QLatin1Char('/')), givesName);
        const StampParts parts = SplitStamp(BuildDateStamp(format, QStringLiteral("2019:06:15:14:03:22:")),
                                            QLatin1Char('/'));
        QCOMPARE(parts.folders, folders);
        QCOMPARE(parts.name, name);
    }

    void fewerThanSixFieldsRaises()
    {
        try {
            // The date ":" has only two empty fields. BuildDateStamp raises a
            // Platform::RuntimeError numbered ErrSubscript rather than returning, and reaching
            // QFAIL means nothing was raised.
            BuildDateStamp(QStringLiteral("YYYY"), QStringLiteral(":"));
            QFAIL("expected a subscript error");
        } catch (const Platform::RuntimeError &e) {
            QCOMPARE(e.Number(), int(Platform::ErrSubscript));
        }
    }
};

// Builds main around a QCoreApplication. Including the .moc is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestNameFormat)
#include "tst_nameformat.moc"
