#pragma once

#include <QString>

#include <optional>
#include <vector>

// Every stored enumeration of the model answers these, specialised next to the enumeration:
//   QString rawValue(E)                        the stored string (exact, case-sensitive)
//   std::optional<E> enumFromRawValue<E>(raw)  the case whose stored string is raw, if any
//   const std::vector<E>& enumAllCases<E>()    the cases the program offers, in their order
template <typename E>
std::optional<E> enumFromRawValue(const QString& raw);

template <typename E>
const std::vector<E>& enumAllCases();

// The case among `cases` whose rawValue is exactly `raw`; the usual body of enumFromRawValue.
template <typename E>
std::optional<E> enumMatchingRawValue(const std::vector<E>& cases, const QString& raw)
{
    for (E e : cases) {
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}
