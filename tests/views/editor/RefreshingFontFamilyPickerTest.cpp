#include "views/editor/RefreshingFontFamilyPicker.h"
#include "support/FontFamilyNames.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>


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

// DejaVu Sans under another family name of the same length, so that no offset in the file
// moves: a font that no folder of the system holds yet.
QByteArray dejaVuSansRenamed(const QByteArray& family)
{
    const QByteArray original("DejaVu Sans");
    EXPECT_EQ(family.size(), original.size());
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    const auto uint16At = [&](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto uint32At = [&](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    const auto utf16 = [](const QByteArray& ascii) {
        QByteArray wide;
        for (char c : ascii)
            wide.append('\0').append(c);
        return wide;
    };
    for (int table = 0; table < uint16At(4); ++table) {
        const qsizetype record = 12 + 16 * table;
        if (font.mid(record, 4) != "name")
            continue;
        const qsizetype start = uint32At(record + 8);
        QByteArray names = font.mid(start, uint32At(record + 12));
        names.replace(original, family).replace(utf16(original), utf16(family));
        font.replace(start, names.size(), names);
        return font;
    }
    return {};
}

// Makes the font folder look changed to fontconfig. It compares folder times, in whole
// seconds, with the second of its last check by its own clock (time(), the coarse one, a few
// milliseconds behind), and any font lookup (a paint, say) is a check: so the folder gets the
// first second of that clock after the last check, with no events handled meanwhile, i.e. no
// check. A folder time ahead of that clock would look like the future to it.
void markFolderChangedAfterTheLastCheck(const QString& folder)
{
    const std::time_t lastCheck = std::time(nullptr);
    while (std::time(nullptr) == lastCheck)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto changed = std::chrono::system_clock::from_time_t(std::time(nullptr));
    std::filesystem::last_write_time(std::filesystem::path(folder.toStdString()),
                                     std::chrono::file_clock::from_sys(changed));
}

TEST(FontFamilyPickerInstalledTest, AFontInstalledWhileRunningIsListedWhenTheMenuOpens)
{
    // Qt's font list keeps a family it has seen even after its file is gone, so every run (the
    // test may repeat in one process) installs a family of its own, and removes its file after.
    static int run = 0;
    const QString family = QStringLiteral("Zebra P%1").arg(++run, 4, 10, QLatin1Char('0'));
    RefreshingFontFamilyPicker picker;
    picker.setSelection(QFontDatabase::families().value(0));
    picker.show();
    ASSERT_LT(picker.findText(family), 0);

    // The user's own font folder (the test run's temporary one).
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/fonts");
    ASSERT_TRUE(folder.startsWith(QDir::tempPath()));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray font = dejaVuSansRenamed(family.toLatin1());
    ASSERT_FALSE(font.isEmpty());
    QFile installed(folder + QStringLiteral("/") + QString(family).remove(QLatin1Char(' ')) + QStringLiteral(".ttf"));
    const auto removeInstalled = qScopeGuard([&] { installed.remove(); });
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write(font);
    installed.close();
    markFolderChangedAfterTheLastCheck(folder);

    picker.showPopup();
    picker.hidePopup();
    EXPECT_GE(picker.findText(family), 0);
    EXPECT_TRUE(QFontDatabase::families().contains(family));
}

TEST(FontFamilyPickerInstalledTest, ListsTheFamiliesOfTheFontDatabase)
{
    RefreshingFontFamilyPicker picker;
    // Each family once, without the foundry names Qt adds where several foundries provide one.
    const QStringList families = FontFamilyNames::withoutFoundries(QFontDatabase::families());
    ASSERT_FALSE(families.isEmpty());
    picker.setSelection(families.first());
    for (const QString& family : families)
        EXPECT_GE(picker.findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive), 0) << family.toStdString();
    EXPECT_EQ(picker.currentText(), families.first());
}

}
