/*
 * Converts UUIDs and dates to fixed-width text and back. The parsers check length and separators
 * first, then read characters at fixed offsets and return nothing for malformed text. Whether a
 * date or time exists is left to Qt.
 */
#include "models/codecs/JsonText.h"


#include <array>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The digits text[at...at + count) as a number, or -1 when any is not a decimal digit.
int decimal(std::string_view text, size_t at, size_t count)
{
    // The caller must have checked that the range lies inside the text. Callers ask for four
    // digits at most, so the value cannot overflow.
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void putDigits(char* out, int value, int count)
{
    // Filling from the right pads with zeros: 7 with a count of 2 becomes "07".
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

}

namespace JsonText {

QByteArray uuidText(const QUuid& uuid) { return uuid.toByteArray(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    constexpr std::array<size_t, 4> hyphens{8, 13, 18, 23};
    for (size_t i = 0; i < text.size(); ++i) {
        const bool hyphenPosition = i == hyphens[0] || i == hyphens[1] || i == hyphens[2] || i == hyphens[3];
        if (hyphenPosition ? text[i] != '-' : hexValue(text[i]) < 0)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
    // The checks above admit only text QUuid parses; a null result can only be the all-zero UUID.
    return uuid;
}

std::optional<QByteArray> dateText(const QDateTime& date)
{
    if (!date.isValid())
        return std::nullopt;
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Checked after the conversion to UTC, which can move a date into another year: 23:30 on 31
    // December 9999 at five hours behind UTC falls in year 10000.
    if (d.year() < 1 || d.year() > 9999)
        return std::nullopt;
    // The bytes start undefined, and the 14 digits and 6 separators below fill all 20.
    QByteArray text(20, Qt::Uninitialized);
    char* o = text.data();
    putDigits(o, d.year(), 4);
    o[4] = '-';
    putDigits(o + 5, d.month(), 2);
    o[7] = '-';
    putDigits(o + 8, d.day(), 2);
    o[10] = 'T';
    putDigits(o + 11, t.hour(), 2);
    o[13] = ':';
    putDigits(o + 14, t.minute(), 2);
    o[16] = ':';
    putDigits(o + 17, t.second(), 2);
    o[19] = 'Z';
    return text;
}

std::optional<QDateTime> parseDate(std::string_view text)
{
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const int year = decimal(text, 0, 4);
    const int month = decimal(text, 5, 2);
    const int day = decimal(text, 8, 2);
    const int hour = decimal(text, 11, 2);
    const int minute = decimal(text, 14, 2);
    const int second = decimal(text, 17, 2);
    // Catches the -1 that decimal returns for a non-digit, and also the year 0000, which dateText
    // never writes.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Digits alone prove little: 2023-02-29 and a second of 60 get this far and are refused below.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

}
