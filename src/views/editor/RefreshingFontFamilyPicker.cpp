/*
 * Fills a font combo box with the installed families plus the bound name and rebuilds that list
 * whenever the pop-up opens. A picked row is only reported through `familyChosen`; `selection_`
 * changes in setSelection alone, so the owner has to call it back. The source of the names is one
 * function shared by all pickers.
 */
#include "views/editor/RefreshingFontFamilyPicker.h"

#include "views/editor/InstalledFontFamilies.h"

#include <QCollator>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

RefreshingFontFamilyPicker::FamilySource& familySource()
{
    // Built on first use, so no order among global initializers matters.
    static RefreshingFontFamilyPicker::FamilySource source;
    return source;
}

QStringList installedFamilies()
{
    // An empty std::function means that no replacement is set.
    if (familySource())
        return familySource()();
    return InstalledFontFamilies::current();
}

}

RefreshingFontFamilyPicker::RefreshingFontFamilyPicker(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // activated, not currentIndexChanged: choosing the row that is already selected still writes.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString family = itemText(index);
        if (index >= 0)
            emit familyChosen(family);
    });
    reloadFontFamilies();
}

// Lists already built keep their rows until their next reload.
void RefreshingFontFamilyPicker::setFamilySourceForTesting(FamilySource source)
{
    familySource() = std::move(source);
}

QStringList RefreshingFontFamilyPicker::sortedFamilies(QStringList families, const QString& bound)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto ascending = [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    std::stable_sort(families.begin(), families.end(), ascending);
    // A picker not bound yet has no name to add.
    if (!bound.isEmpty() && !families.contains(bound)) {
        // The check is case-sensitive: with "Arial" listed and "arial" bound, both are kept.
        // Appending puts the bound name after names the collator calls equal, and the stable sort
        // leaves it there.
        families.append(bound);
        std::stable_sort(families.begin(), families.end(), ascending);
    }
    return families;
}

void RefreshingFontFamilyPicker::setSelection(const QString& family)
{
    selection_ = family;
    const int index = findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        setCurrentIndex(index);
    else
        reloadFontFamilies();
}

void RefreshingFontFamilyPicker::reloadFontFamilies()
{
    const QStringList families = sortedFamilies(installedFamilies(), selection_);
    // Replacing the rows moves the current index several times; listeners must not take that for a
    // user's choice.
    const QSignalBlocker quiet(this);
    clear();
    addItems(families);
    // Adding rows to an empty combo box makes the first one current. When nothing is bound,
    // findText gives -1, which clears that.
    setCurrentIndex(findText(selection_, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void RefreshingFontFamilyPicker::showPopup()
{
    reloadFontFamilies();
    QComboBox::showPopup();
}

QSize RefreshingFontFamilyPicker::sizeHint() const
{
    return {preferredWidth, QComboBox::sizeHint().height()};
}

QSize RefreshingFontFamilyPicker::minimumSizeHint() const
{
    return {preferredWidth, QComboBox::minimumSizeHint().height()};
}

void RefreshingFontFamilyPicker::paintEvent(QPaintEvent*)
{
    // As the combo box draws itself, with a name too long for the field cut at its end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the style option's copy is shortened; the item keeps its full name.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
