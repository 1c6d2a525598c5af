#include "views/RefreshingFontFamilyPicker.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList itemsOf(const QComboBox& picker)
{
    QStringList items;
    for (int index = 0; index < picker.count(); ++index)
        items.append(picker.itemText(index));
    return items;
}

// A picker whose families come from a list the test controls.
class FontFamilyPickerTest : public ::testing::Test {
protected:
    QStringList installed{QStringLiteral("Noto Serif"), QStringLiteral("cantarell"), QStringLiteral("DejaVu Sans"),
                          QStringLiteral("Abyssinica")};

    void SetUp() override
    {
        RefreshingFontFamilyPicker::setFamilySourceForTesting([this] { return installed; });
    }
    void TearDown() override { RefreshingFontFamilyPicker::setFamilySourceForTesting(nullptr); }
};

TEST(FontFamilySortingTest, SortsWithoutRegardToCaseKeepingTheSourceOrderOfEqualNames)
{
    const QStringList source{"beta", "Alpha", "BETA", "alpha", "Gamma", "Beta"};
    EXPECT_EQ(RefreshingFontFamilyPicker::sortedFamilies(source, "Gamma"),
              (QStringList{"Alpha", "alpha", "beta", "BETA", "Beta", "Gamma"}));
    // A bound name that is missing joins at its sorted place, after the names equal to it.
    EXPECT_EQ(RefreshingFontFamilyPicker::sortedFamilies({"Zeta", "delta", "Alpha"}, "DELTA"),
              (QStringList{"Alpha", "delta", "DELTA", "Zeta"}));
    EXPECT_EQ(RefreshingFontFamilyPicker::sortedFamilies({}, "Helvetica Neue"), (QStringList{"Helvetica Neue"}));
}

TEST_F(FontFamilyPickerTest, ABoundFamilyThatIsNotInstalledIsListedAtItsPlaceAndSelected)
{
    RefreshingFontFamilyPicker picker;
    picker.setSelection("Helvetica Neue");
    EXPECT_EQ(itemsOf(picker),
              (QStringList{"Abyssinica", "cantarell", "DejaVu Sans", "Helvetica Neue", "Noto Serif"}));
    EXPECT_EQ(picker.currentText(), "Helvetica Neue");
}

TEST_F(FontFamilyPickerTest, AnUpdateWithAListedNameOnlyMovesTheSelection)
{
    RefreshingFontFamilyPicker picker;
    picker.setSelection("DejaVu Sans");
    installed.append("Zilla Slab");
    picker.setSelection("Noto Serif");
    EXPECT_EQ(picker.currentText(), "Noto Serif");
    EXPECT_FALSE(itemsOf(picker).contains("Zilla Slab"));
    // A name the list lacks rebuilds it, with the new family too.
    picker.setSelection("Comic Neue");
    EXPECT_EQ(itemsOf(picker),
              (QStringList{"Abyssinica", "cantarell", "Comic Neue", "DejaVu Sans", "Noto Serif", "Zilla Slab"}));
    EXPECT_EQ(picker.currentText(), "Comic Neue");
}

TEST_F(FontFamilyPickerTest, AFamilyInstalledWhileRunningIsListedWhenTheMenuOpens)
{
    RefreshingFontFamilyPicker picker;
    picker.setSelection("Noto Serif");
    picker.show();
    installed.append("Bitter");
    picker.showPopup();
    EXPECT_EQ(itemsOf(picker),
              (QStringList{"Abyssinica", "Bitter", "cantarell", "DejaVu Sans", "Noto Serif"}));
    EXPECT_EQ(picker.currentText(), "Noto Serif");
    picker.hidePopup();
}

TEST_F(FontFamilyPickerTest, ChoosingARowReportsItsNameAlsoWhenItIsTheBoundOne)
{
    RefreshingFontFamilyPicker picker;
    picker.setSelection("cantarell");
    picker.show();
    QSignalSpy chosen(&picker, &RefreshingFontFamilyPicker::familyChosen);
    for (const QString& family : {QStringLiteral("cantarell"), QStringLiteral("Noto Serif")}) {
        picker.showPopup();
        QAbstractItemView* list = picker.view();
        const QModelIndex row = list->model()->index(picker.findText(family), 0);
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ASSERT_EQ(chosen.size(), family == "cantarell" ? 1 : 2);
        EXPECT_EQ(chosen.back().front().toString(), family);
    }
    // The owner decides what follows: the picker itself still reports the bound name until told.
    EXPECT_EQ(picker.selection(), "cantarell");
}

TEST_F(FontFamilyPickerTest, AsksForItsOwnWidthWhateverTheName)
{
    RefreshingFontFamilyPicker picker;
    const QString longName = QStringLiteral("An Extraordinarily Long Font Family Name For Testing");
    picker.setSelection(longName);
    EXPECT_EQ(picker.sizeHint().width(), 130);
    EXPECT_EQ(picker.minimumSizeHint().width(), 130);
    picker.setSelection("Abyssinica");
    EXPECT_EQ(picker.sizeHint().width(), 130);
}

TEST(FontFamilyPickerInstalledTest, ListsTheFamiliesOfTheFontDatabase)
{
    RefreshingFontFamilyPicker picker;
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    picker.setSelection(families.first());
    for (const QString& family : families)
        EXPECT_GE(picker.findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive), 0) << family.toStdString();
    EXPECT_EQ(picker.currentText(), families.first());
}

}
