/*
 * Ties the three plugin enumerations to their text and hashes whole plugin records. Each
 * enumeration has a switch that gives a case its text and an array that lists its cases. Parsing
 * walks the array and compares against the switch's text, so the spelling exists in one place
 * only. The same arrays supply the lists of all cases, in array order.
 */
#include "models/SablecrestPlugin.h"

#include <QHashFunctions>

#include <array>

namespace {

// Serves all three enumerations: overload resolution picks the rawValue for E, and the array
// length is deduced as N. A linear search is enough for at most six cases.
template <typename E, size_t N>
std::optional<E> lookUp(const std::array<E, N>& cases, const QString& raw)
{
    for (E e : cases) {
        // The comparison is exact and case-sensitive. For accents, "mint" passes amber, blue,
        // coral and graphite before it matches the fifth case, while "Mint" or an empty string
        // matches none and yields nothing.
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

// A new enumerator must be added here as well as to the switch in rawValue. Left out of the array,
// it would still turn into text, but that text could not be parsed back and the case would be
// missing from enumAllCases.
constexpr std::array allCategories{SablecrestPluginCategory::color, SablecrestPluginCategory::stylize,
                                   SablecrestPluginCategory::detail};
constexpr std::array allAccents{SablecrestPluginAccent::amber, SablecrestPluginAccent::blue,
                                SablecrestPluginAccent::coral, SablecrestPluginAccent::graphite,
                                SablecrestPluginAccent::mint, SablecrestPluginAccent::violet};
constexpr std::array allEffects{SablecrestPluginEffect::bloom, SablecrestPluginEffect::colorLift,
                                SablecrestPluginEffect::comicInk, SablecrestPluginEffect::monochrome,
                                SablecrestPluginEffect::posterize, SablecrestPluginEffect::sharpen};

}

// These strings are what parsing accepts, so changing one makes text written earlier unreadable.
QString rawValue(SablecrestPluginCategory category)
{
    switch (category) {
    case SablecrestPluginCategory::color: return QStringLiteral("color");
    case SablecrestPluginCategory::stylize: return QStringLiteral("stylize");
    case SablecrestPluginCategory::detail: return QStringLiteral("detail");
    }
    // Reached only for a value outside the enumerators, such as a bad cast; the result is a null
    // string.
    return {};
}

QString rawValue(SablecrestPluginAccent accent)
{
    switch (accent) {
    case SablecrestPluginAccent::amber: return QStringLiteral("amber");
    case SablecrestPluginAccent::blue: return QStringLiteral("blue");
    case SablecrestPluginAccent::coral: return QStringLiteral("coral");
    case SablecrestPluginAccent::graphite: return QStringLiteral("graphite");
    case SablecrestPluginAccent::mint: return QStringLiteral("mint");
    case SablecrestPluginAccent::violet: return QStringLiteral("violet");
    }
    return {};
}

QString rawValue(SablecrestPluginEffect effect)
{
    switch (effect) {
    case SablecrestPluginEffect::bloom: return QStringLiteral("bloom");
    case SablecrestPluginEffect::colorLift: return QStringLiteral("colorLift");
    case SablecrestPluginEffect::comicInk: return QStringLiteral("comicInk");
    case SablecrestPluginEffect::monochrome: return QStringLiteral("monochrome");
    case SablecrestPluginEffect::posterize: return QStringLiteral("posterize");
    case SablecrestPluginEffect::sharpen: return QStringLiteral("sharpen");
    }
    return {};
}

// Display text, kept apart from rawValue: "Color" is shown, but only "color" parses.
QString title(SablecrestPluginCategory category)
{
    switch (category) {
    case SablecrestPluginCategory::color: return QStringLiteral("Color");
    case SablecrestPluginCategory::stylize: return QStringLiteral("Stylize");
    case SablecrestPluginCategory::detail: return QStringLiteral("Detail");
    }
    return {};
}

template <>
std::optional<SablecrestPluginCategory> enumFromRawValue<SablecrestPluginCategory>(const QString& raw)
{
    return lookUp(allCategories, raw);
}

template <>
std::optional<SablecrestPluginAccent> enumFromRawValue<SablecrestPluginAccent>(const QString& raw)
{
    return lookUp(allAccents, raw);
}

template <>
std::optional<SablecrestPluginEffect> enumFromRawValue<SablecrestPluginEffect>(const QString& raw)
{
    return lookUp(allEffects, raw);
}

template <>
const std::vector<SablecrestPluginCategory>& enumAllCases<SablecrestPluginCategory>()
{
    // Copied from the array on the first call, then shared by later calls.
    static const std::vector<SablecrestPluginCategory> cases(allCategories.begin(), allCategories.end());
    return cases;
}

template <>
const std::vector<SablecrestPluginAccent>& enumAllCases<SablecrestPluginAccent>()
{
    static const std::vector<SablecrestPluginAccent> cases(allAccents.begin(), allAccents.end());
    return cases;
}

template <>
const std::vector<SablecrestPluginEffect>& enumAllCases<SablecrestPluginEffect>()
{
    static const std::vector<SablecrestPluginEffect> cases(allEffects.begin(), allEffects.end());
    return cases;
}

size_t qHash(const SablecrestPlugin& p, size_t seed) noexcept
{
    // Takes in the same eleven fields as the defaulted equality, so equal records hash alike under
    // one seed. A field added to the struct joins equality by itself but has to be added here by
    // hand. The enumerations are cast to int to be hashed as plain numbers.
    return qHashMulti(seed, p.id, p.title, p.tagline, p.details, p.author, p.version, int(p.category),
                      p.symbolName, int(p.accent), int(p.effect), p.isFeatured);
}
