/*
 * Covers the way tool settings travel between the stored record and a project store. Most tests
 * put a record into the defaults first and then build a ProjectStore with persistence on, because
 * the constructor is what restores the values. Others go the opposite way: they call setters and
 * read the record back through AppPersistenceService or from the settings file. The codec keeps
 * values as they are, while the store brings them into range, so the two are tested apart.
 */
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <limits>

namespace {

// Gives the tests two ways to plant a record before a store exists: one from typed settings, one
// from raw bytes.
class ProjectStoreSettingsTest : public PersistentStateTest {
protected:
    static void store(const PaintAppSettings& settings)
    {
        // Bypasses the store's setters, so out-of-range values land in the record unchanged. The
        // result of encode is dereferenced unchecked, so the settings passed in must be encodable,
        // which rules out infinite numbers.
        setDefault(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(settings));
    }
    // Takes the bytes as given, which lets a test store text that the codec would never write.
    static void storeJson(const QByteArray& json) { setDefault(QLatin1String(AppPersistenceService::settingsKey), json); }
};

TEST_F(ProjectStoreSettingsTest, RestoreClampsStoredValues)
{
    // One row of the table: a label printed on failure, a change made to default settings before
    // they are stored, and a check on the store built from them.
    struct Case {
        const char* what;
        std::function<void(PaintAppSettings&)> stored;
        std::function<bool(const ProjectStore&)> restored;
    };
    // Outline widths end up whole and within 1 to 32: 2.5 becomes 3, 40 becomes 32 and 0.2 becomes
    // 1. The rectangle and ellipse tools come back as the shapes tool, while the eraser and the
    // anchor show that valid choices pass through untouched.
    const std::vector<Case> cases = {
        {"brush 0 -> 1", [](auto& s) { s.brushSize = 0; }, [](const auto& st) { return st.brushSize() == 1; }},
        {"brush 900 -> 512", [](auto& s) { s.brushSize = 900; }, [](const auto& st) { return st.brushSize() == 512; }},
        {"outline 2.5 -> 3", [](auto& s) { s.shapeOutlineWidth = 2.5; }, [](const auto& st) { return st.shapeOutlineWidth() == 3; }},
        {"outline 40 -> 32", [](auto& s) { s.shapeOutlineWidth = 40; }, [](const auto& st) { return st.shapeOutlineWidth() == 32; }},
        {"outline 0.2 -> 1", [](auto& s) { s.shapeOutlineWidth = 0.2; }, [](const auto& st) { return st.shapeOutlineWidth() == 1; }},
        {"hardness -5 -> 0", [](auto& s) { s.pencilHardness = -5; }, [](const auto& st) { return st.pencilHardness() == 0; }},
        {"wand 101 -> 100", [](auto& s) { s.magicWandMatchPercentage = 101; }, [](const auto& st) { return st.magicWandMatchPercentage() == 100; }},
        {"bucket -1 -> 0", [](auto& s) { s.paintBucketMatchPercentage = -1; }, [](const auto& st) { return st.paintBucketMatchPercentage() == 0; }},
        {"font size 0 -> 1", [](auto& s) { s.textFontSize = 0; }, [](const auto& st) { return st.textFontSize() == 1; }},
        {"zoom 0.01 -> 0.1", [](auto& s) { s.zoomScale = 0.01; }, [](const auto& st) { return st.zoomScale() == 0.1; }},
        {"zoom 100 -> 64", [](auto& s) { s.zoomScale = 100; }, [](const auto& st) { return st.zoomScale() == 64; }},
        {"tool rectangle -> shapes", [](auto& s) { s.selectedTool = PaintTool::rectangle; }, [](const auto& st) { return st.selectedTool() == PaintTool::shapes; }},
        {"tool ellipse -> shapes", [](auto& s) { s.selectedTool = PaintTool::ellipse; }, [](const auto& st) { return st.selectedTool() == PaintTool::shapes; }},
        {"tool eraser kept", [](auto& s) { s.selectedTool = PaintTool::eraser; }, [](const auto& st) { return st.selectedTool() == PaintTool::eraser; }},
        {"anchor kept", [](auto& s) { s.lastCanvasResizeAnchor = CanvasAnchor::bottomRight; }, [](const auto& st) { return st.lastCanvasResizeAnchor() == CanvasAnchor::bottomRight; }},
    };
    for (const Case& c : cases) {
        // Clears what the previous row left behind, so each row starts from its own record.
        resetPersistentState();
        PaintAppSettings settings;
        c.stored(settings);
        store(settings);
        // Restoring happens in the constructor, so the record has to be stored before this line.
        ProjectStore st(true);
        EXPECT_TRUE(c.restored(st)) << c.what;
    }
}

TEST_F(ProjectStoreSettingsTest, FontFamilyMustBeInstalledExactly)
{
    const QStringList& families = ProjectStore::availableTextFontFamilies();
    ASSERT_FALSE(families.isEmpty()) << "the test machine has fonts installed";
    const QString installed = families.first();

    PaintAppSettings settings;
    settings.textFontFamily = installed;
    store(settings);
    EXPECT_EQ(ProjectStore(true).textFontFamily(), installed);

    // Changes nothing but the letter case, for example "DejaVu Sans" to "DEJAVU SANS". A name
    // already in capitals goes to lower case instead, since upper-casing it again would leave it
    // the same.
    settings.textFontFamily = installed.toUpper() == installed ? installed.toLower() : installed.toUpper();
    store(settings);
    // A name that differs in case counts as not installed, and the store falls back to its default
    // family.
    EXPECT_EQ(ProjectStore(true).textFontFamily(), ProjectStore::defaultTextFontFamily());

    settings.textFontFamily = QStringLiteral("No Such Family 123");
    store(settings);
    EXPECT_EQ(ProjectStore(true).textFontFamily(), ProjectStore::defaultTextFontFamily());
}

TEST_F(ProjectStoreSettingsTest, EveryAssignmentSavesTheWholeRecord)
{
    {
        ProjectStore st(true);
        st.setBrushSize(17);
        st.setPrimaryColor({0.25, 0.5, 0.75, 1});
        st.setTextBold(true);
        st.setLastCanvasResizeAnchor(CanvasAnchor::top);
        st.setSelectedShape(CanvasShape::diamond);
    }
    // No flushSettings call comes before this, so the setters and the end of the store must be
    // enough for loadSettings to see the values.
    const PaintAppSettings saved = AppPersistenceService::loadSettings();
    EXPECT_EQ(saved.brushSize, 17);
    EXPECT_EQ(saved.primaryColor, (ColorValue{0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(saved.textBold);
    EXPECT_EQ(saved.lastCanvasResizeAnchor, CanvasAnchor::top);
    EXPECT_EQ(saved.selectedShape, CanvasShape::diamond);

    ProjectStore restored(true);
    EXPECT_EQ(restored.brushSize(), 17);
    EXPECT_EQ(restored.selectedShape(), CanvasShape::diamond);
}

// The record as the settings file on disk holds it.
std::optional<PaintAppSettings> recordOnDisk()
{
    // Reads the file rather than the values held in memory. The result is empty both when the key
    // is absent and when its bytes don't decode.
    const std::optional<QByteArray> bytes = UserDefaults::dataValue(settingsFileOnDisk(), QLatin1String(AppPersistenceService::settingsKey));
    return bytes ? PaintAppSettingsCodec::decode(*bytes) : std::nullopt;
}

TEST_F(ProjectStoreSettingsTest, AssignmentsReachTheFileOnAFlushAndWhenTheStoreGoes)
{
    {
        ProjectStore st(true);
        st.setBrushSize(17);
        // Makes the pending change reach the file while the store is still alive, which the next
        // two checks rely on.
        st.flushSettings();
        ASSERT_TRUE(recordOnDisk());
        EXPECT_EQ(recordOnDisk()->brushSize, 17);

        // These two changes get no flush of their own, so it is the end of the scope that must
        // hand them on.
        st.setBrushSize(23);
        st.setTextBold(true);
    }
    // Handed to the writer as the store went; the application's end waits for it.
    UserDefaults::flush();
    const std::optional<PaintAppSettings> left = recordOnDisk();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->brushSize, 23);
    EXPECT_TRUE(left->textBold);
}

TEST_F(ProjectStoreSettingsTest, UnreadableRecordGivesTheDefaults)
{
    // In turn: an unknown tool name, a number given as a string, a colour with missing parts, text
    // that isn't JSON, and an array where an object belongs. One bad field spoils the whole
    // record, so the valid brushSize of 40 beside it is dropped as well.
    const QByteArray inputs[] = {
        R"({"selectedTool": "airbrush", "brushSize": 40})",
        R"({"brushSize": "40"})",
        R"({"primaryColor": {"red": 1}, "brushSize": 40})",
        "not json",
        "[1, 2]",
    };
    for (const QByteArray& json : inputs) {
        storeJson(json);
        EXPECT_EQ(AppPersistenceService::loadSettings(), PaintAppSettings{}) << json.constData();
    }
}

TEST_F(ProjectStoreSettingsTest, MissingNullAndUnknownKeysReadAroundTheStoredValues)
{
    // A null or absent key takes its default and an unknown key is ignored, so unlike a value of
    // the wrong type they leave the rest of the record readable. The font family comes back as
    // stored, because the check against installed fonts belongs to the store.
    storeJson(R"({"textBold": null, "brushSize": 40, "selectedTool": "brush", "somethingNew": [1],
                  "lastCanvasResizeAnchor": "center", "textFontFamily": "DejaVu Sans"})");
    PaintAppSettings expected;
    expected.brushSize = 40;
    expected.lastCanvasResizeAnchor = CanvasAnchor::center;
    expected.textFontFamily = QStringLiteral("DejaVu Sans");
    EXPECT_EQ(AppPersistenceService::loadSettings(), expected);
}

TEST_F(ProjectStoreSettingsTest, RecordIsWrittenWithAllTwentyKeysSorted)
{
    PaintAppSettings settings;
    settings.brushSize = 900; // stored as it is; only the store clamps
    const QByteArray json = *PaintAppSettingsCodec::encode(settings);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.size(), 20);
    EXPECT_EQ(object.value(QStringLiteral("selectedTool")).toString(), QStringLiteral("brush"));
    EXPECT_EQ(object.value(QStringLiteral("lastCanvasResizeAnchor")).toString(), QStringLiteral("left"));
    EXPECT_EQ(object.value(QStringLiteral("primaryColor")).toObject().value(QStringLiteral("alpha")).toDouble(), 1);
    // The key order is taken from the text, because QJsonObject sorts its keys and would hide a
    // wrong order.
    QStringList order;
    for (const QByteArray& line : json.split('\n')) {
        // Top-level keys are the ones indented by exactly two spaces, which skips the parts of the
        // colours nested below them. In a line starting with two spaces and "brushSize", the name
        // begins at 3 and the closing quote is at 12, giving a length of 9.
        if (line.startsWith("  \"") && !line.startsWith("   "))
            order << QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3));
    }
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(order.size(), 20);
    EXPECT_EQ(order, sorted);
    EXPECT_EQ(PaintAppSettingsCodec::decode(json), settings);

    PaintAppSettings broken;
    // JSON has no way to write infinity, so encode returns nothing.
    broken.zoomScale = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(PaintAppSettingsCodec::encode(broken));
}

TEST_F(ProjectStoreSettingsTest, AnUnencodableRecordLeavesTheStoredOneAlone)
{
    ProjectStore st(true);
    st.setBrushSize(9);
    // This assignment can't be encoded, so the record from the previous setter stays: brush size 9
    // and the zoom it had then, 1.
    st.setZoomScale(std::numeric_limits<double>::infinity());
    EXPECT_EQ(AppPersistenceService::loadSettings().brushSize, 9);
    EXPECT_EQ(AppPersistenceService::loadSettings().zoomScale, 1);
}

}
