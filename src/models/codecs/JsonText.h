#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <optional>
#include <string_view>

// The text forms of the values that JSON has no type for. Every writer and reader of the
// program's JSON files goes through these, so one value always has one written form.
namespace JsonText {

// 36 upper-case hexadecimal characters with hyphens.
QByteArray uuidText(const QUuid& uuid);
// Hexadecimal digits of either case in the 8-4-4-4-12 form, nothing else (no braces).
std::optional<QUuid> parseUuid(std::string_view text);

// ISO 8601 in UTC with whole seconds: "2024-05-01T13:45:07Z"; the fraction of a second is
// dropped. Nothing for an invalid date or a year outside 1...9999.
std::optional<QByteArray> dateText(const QDateTime& date);
// Exactly the form dateText writes; the result is in UTC.
std::optional<QDateTime> parseDate(std::string_view text);

}
