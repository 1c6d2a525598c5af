/*
 * Checks the settings window, its list of sections and the panes behind them. Switches and the
 * entry limit are kept in the user defaults, while the tool, brush size, pixel grid and zoom
 * controls set the project store and follow it when it changes elsewhere. Tests therefore act on a
 * widget and read the defaults or the store, or change the store and read the widget; several
 * build a second pane or store to prove that a value lasts. The last test goes on to the recovery
 * file, which is written in the background and must be waited for before it is loaded.
 */
#include "views/settings/CanvasSettingsPane.h"
#include "views/settings/HistoryAndRestoreSettingsPane.h"
#include "views/settings/PaintSettingsView.h"
#include "views/settings/PrivacySettingsPane.h"
#include "views/settings/ViewSettingsPane.h"

#include "SettingsTestSupport.h"
#include "models/ToolVocabulary.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/RecoveryPreferences.h"
#include "stores/ProjectStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QAbstractItemView>
#include <QSlider>
#include <QTest>

namespace {

// Builds a small valid project of 8 by 8 with a single layer for the recovery test.
PaintProject smallProject()
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Recovery");
    project.canvasWidth = 8;
    project.canvasHeight = 8;
    project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer 1"), true, false, 1, {}});
    // The layer's id is generated inline above, so it is read back from the list; the selection
    // then names a layer that exists.
    project.selectedLayerID = project.layers.back().id;
    // A fixed time keeps this field the same from run to run.
    project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return project;
}

TEST(PaintSettingsSectionTest, FiveSectionsInOrderWithTitlesSymbolsAndExactRawValues)
{
    const std::vector<PaintSettingsSection> all = PaintSettingsSections::allCases();
    // Guards the indexing below, since the lists of expected values hold five entries each.
    ASSERT_EQ(all.size(), 5u);
    const QStringList titles = {"Canvas", "History & Restore", "View", "Privacy", "Intelligence"};
    const QStringList symbols = {"paintbrush", "clock.arrow.circlepath", "eye", "hand.raised", "sparkles"};
    const QStringList raws = {"canvas", "historyAndRestore", "view", "privacy", "intelligence"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(PaintSettingsSections::title(all[i]), titles[int(i)]);
        EXPECT_EQ(PaintSettingsSections::symbolName(all[i]), symbols[int(i)]);
        // Goes from raw text back to the section, so a renamed raw value would fail here even if
        // the titles still matched.
        EXPECT_EQ(PaintSettingsSections::fromRawValue(raws[int(i)]), all[i]);
    }
    // Near misses: a title in place of a raw value, a trailing space, empty text and a shortened
    // name. Matching is exact, with no trimming or case folding.
    for (const char* other : {"Canvas", "canvas ", "", "history"})
        EXPECT_FALSE(PaintSettingsSections::fromRawValue(QString::fromLatin1(other))) << other;
}

using SettingsWindowTest = SettingsDefaultsTest;

TEST_F(SettingsWindowTest, OpensOnCanvasAndMakesAFreshPaneForEachSection)
{
    ProjectStore store(false);
    PaintSettingsView view(store);
    ASSERT_EQ(view.sidebar()->count(), 5);
    QStringList rows;
    for (int i = 0; i < view.sidebar()->count(); ++i)
        rows << view.sidebar()->item(i)->text();
    EXPECT_EQ(rows, QStringList({"Canvas", "History & Restore", "View", "Privacy", "Intelligence"}));
    EXPECT_EQ(view.selection(), PaintSettingsSection::canvas);
    EXPECT_NE(qobject_cast<CanvasSettingsPane*>(view.selectedPane()), nullptr);
    EXPECT_EQ(view.windowTitle(), "Canvas");

    // Rows count from 0, so 3 is Privacy. This direction goes from the sidebar to the selection;
    // the calls to setSelection() below go the other way.
    view.sidebar()->setCurrentRow(3);
    EXPECT_EQ(view.selection(), PaintSettingsSection::privacy);
    EXPECT_NE(qobject_cast<PrivacySettingsPane*>(view.selectedPane()), nullptr);
    EXPECT_EQ(view.windowTitle(), "Privacy");

    view.setSelection(PaintSettingsSection::historyAndRestore);
    EXPECT_EQ(view.sidebar()->currentRow(), 1);
    EXPECT_NE(qobject_cast<HistoryAndRestoreSettingsPane*>(view.selectedPane()), nullptr);
    view.setSelection(PaintSettingsSection::intelligence);
    EXPECT_NE(qobject_cast<IntelligenceSettingsPane*>(view.selectedPane()), nullptr);
    EXPECT_EQ(view.windowTitle(), "Intelligence");
    EXPECT_GE(view.minimumWidth(), 760);
    EXPECT_GE(view.minimumHeight(), 480);
}

// Escape closes the window whichever control of whichever section has the focus; an open list
// of choices takes the key for itself and the window stays.
TEST_F(SettingsWindowTest, EscapeClosesTheWindowWhereverTheFocusIs)
{
    ProjectStore store(false);
    for (PaintSettingsSection section : PaintSettingsSections::allCases()) {
        SCOPED_TRACE(PaintSettingsSections::title(section).toStdString());
        PaintSettingsView view(store);
        view.setSelection(section);
        // Must come before the controls are collected, because isVisible() is false for children
        // of a window that is not shown.
        view.show();
        std::vector<QWidget*> targets = {view.sidebar()};
        // Gathers the visible controls that can be reached with Tab, so a control added to a pane
        // later is covered without changing this test.
        for (QWidget* child : view.selectedPane()->findChildren<QWidget*>())
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible())
                targets.push_back(child);
        // The sidebar is already in the list, so more than one entry means the pane added at least
        // one control.
        ASSERT_GT(targets.size(), 1u) << "no control in the pane";
        for (QWidget* target : targets) {
            SCOPED_TRACE(target->metaObject()->className());
            // The previous round closed the window, so it is shown again before the next control
            // takes the focus.
            view.show();
            ASSERT_TRUE(target->isVisible());
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_FALSE(view.isVisible());
        }
    }

    PaintSettingsView view(store);
    view.show();
    // A new window opens on Canvas, whose tool picker is a combo box.
    auto* choices = view.selectedPane()->findChild<QComboBox*>();
    ASSERT_NE(choices, nullptr);
    choices->showPopup();
    ASSERT_TRUE(choices->view()->isVisible());
    // The key goes to the open list itself, which closes while the window stays; this is the one
    // case where Escape does not reach the window.
    QTest::keyClick(choices->view(), Qt::Key_Escape);
    EXPECT_FALSE(choices->view()->isVisible());
    EXPECT_TRUE(view.isVisible());
}

TEST_F(SettingsWindowTest, AFreshAccountShowsEverySwitchOnAndTwentyFiveSteps)
{
    ProjectStore store(false);
    CanvasSettingsPane canvas(store);
    HistoryAndRestoreSettingsPane history(store);
    ViewSettingsPane view(store);
    PrivacySettingsPane privacy;
    // These five switches read as on with nothing stored, so the values shown come from defaults
    // and not from saved settings.
    for (QCheckBox* toggle : {canvas.confirmBeforeFlatteningToggle(), history.restoreOnLaunchToggle(),
                              history.keepHistoryToggle(), view.showWelcomeToggle(), privacy.shareUsageDataToggle()}) {
        EXPECT_TRUE(toggle->isChecked()) << toggle->text().toStdString();
        EXPECT_TRUE(toggle->isEnabled()) << toggle->text().toStdString();
    }
    EXPECT_EQ(history.entryLimitPicker()->currentText(), "25 steps");
    EXPECT_TRUE(history.entryLimitPicker()->isEnabled());
    // Nothing is written until the user changes something.
    EXPECT_TRUE(UserDefaults::snapshot().isEmpty());
}

TEST_F(SettingsWindowTest, EachDefaultsSwitchStoresItsValueAndShowsItNextTime)
{
    // Pairs a defaults key with a function that builds a new pane and returns the switch for that
    // key. Calling it again stands for opening the settings another time.
    struct Case {
        const char* key;
        std::function<QCheckBox*(ProjectStore&, std::vector<std::unique_ptr<QWidget>>&)> make;
    };
    // Hands the pane to the owning list and returns it with its own type, so the caller can ask
    // for its switch. Without the list, nothing would delete the panes.
    const auto keep = [](std::vector<std::unique_ptr<QWidget>>& owned, auto* pane) {
        owned.emplace_back(pane);
        return pane;
    };
    const Case cases[] = {
        {"Sablecrest.confirmBeforeFlattening",
         [&](ProjectStore& s, auto& o) { return keep(o, new CanvasSettingsPane(s))->confirmBeforeFlatteningToggle(); }},
        {"Sablecrest.restoreRecoveryOnLaunch",
         [&](ProjectStore& s, auto& o) { return keep(o, new HistoryAndRestoreSettingsPane(s))->restoreOnLaunchToggle(); }},
        {"Sablecrest.keepRecoveryHistory",
         [&](ProjectStore& s, auto& o) { return keep(o, new HistoryAndRestoreSettingsPane(s))->keepHistoryToggle(); }},
        {"Sablecrest.showWelcomeOnDockReopen",
         [&](ProjectStore& s, auto& o) { return keep(o, new ViewSettingsPane(s))->showWelcomeToggle(); }},
        {"Sablecrest.shareAnonymousUsageData",
         [&](ProjectStore&, auto& o) { return keep(o, new PrivacySettingsPane)->shareUsageDataToggle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Wipes the defaults so that each case begins with its switch on, whatever the case before
        // it stored.
        clear();
        ProjectStore store(false);
        // Declared after the store, so the panes are destroyed before the store they were given.
        std::vector<std::unique_ptr<QWidget>> owned;
        QCheckBox* first = c.make(store, owned);
        // The switch starts on, so the first click stores "false".
        first->click();
        EXPECT_EQ(stored(c.key).toString(), "false");
        EXPECT_FALSE(c.make(store, owned)->isChecked()) << "a new pane reads the stored value";
        // The first pane still shows off, so this click turns it on. The value is written as
        // "true", not dropped for matching the default.
        first->click();
        EXPECT_EQ(stored(c.key).toString(), "true");
        EXPECT_TRUE(c.make(store, owned)->isChecked());
    }
    // The readers of the recovery preferences see what the pane wrote.
    clear();
    ProjectStore store(false);
    HistoryAndRestoreSettingsPane pane(store);
    // One click turns restoring off, and the reader is given a snapshot of the defaults, so this
    // shows that pane and reader agree on the key and on the form of the value.
    pane.restoreOnLaunchToggle()->click();
    EXPECT_FALSE(RecoveryPreferences::restoresOnLaunch(UserDefaults::snapshot()));
}

TEST_F(SettingsWindowTest, CanvasControlsSetTheStoreAndFollowItsChanges)
{
    ProjectStore store(false);
    CanvasSettingsPane pane(store);
    // With 19 tools, index 18 below is the last one.
    EXPECT_EQ(pane.toolPicker()->count(), 19) << "the legacy shape tools are not offered";
    EXPECT_EQ(pane.toolPicker()->itemText(0), "Rectangle Select");
    EXPECT_EQ(pane.toolPicker()->itemText(18), "Shapes");
    EXPECT_EQ(pane.toolPicker()->currentText(), "Paintbrush");
    EXPECT_EQ(pane.toolPicker()->width(), 240);

    pane.pixelGridToggle()->click();
    EXPECT_TRUE(store.showsPixelGrid());
    pane.toolPicker()->setCurrentIndex(pane.toolPicker()->findText("Gradient"));
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test sends the signal itself.
    emit pane.toolPicker()->activated(pane.toolPicker()->currentIndex());
    EXPECT_EQ(store.selectedTool(), PaintTool::gradient);

    // The slider moves in whole pixels from 1 to 64.
    QSlider* slider = pane.brushSizeSlider();
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 64);
    slider->setValue(slider->minimum());
    EXPECT_EQ(store.brushSize(), 1);
    EXPECT_EQ(pane.brushSizeLabel()->text(), "1 px");
    slider->setValue(slider->maximum());
    EXPECT_EQ(store.brushSize(), 64);
    EXPECT_EQ(pane.brushSizeLabel()->text(), "64 px");

    // Changes made elsewhere show at once.
    store.setBrushSize(12.7);
    // The label cuts the fraction off while the slider rounds to the nearest whole pixel, so 12.7
    // shows as "12 px" with the slider at 13.
    EXPECT_EQ(pane.brushSizeLabel()->text(), "12 px");
    EXPECT_EQ(slider->value(), 13);
    // Moving the slider to 13 must not count as a user's change, or the store would lose the 12.7
    // it was just given.
    EXPECT_DOUBLE_EQ(store.brushSize(), 12.7) << "following the store does not write back a rounded value";
    store.setSelectedTool(PaintTool::eraser);
    EXPECT_EQ(pane.toolPicker()->currentText(), "Eraser");
    store.setShowsPixelGrid(false);
    EXPECT_FALSE(pane.pixelGridToggle()->isChecked());
}

TEST_F(SettingsWindowTest, TheDefaultToolSurvivesARelaunch)
{
    {
        // The inner block destroys the pane and then the store before the second store is built,
        // so the values below have to come from what was saved.
        ProjectStore store(true);
        CanvasSettingsPane pane(store);
        pane.toolPicker()->setCurrentIndex(pane.toolPicker()->findText("Clone Stamp"));
        emit pane.toolPicker()->activated(pane.toolPicker()->currentIndex());
        pane.brushSizeSlider()->setValue(33);
    }
    ProjectStore relaunched(true);
    EXPECT_EQ(relaunched.selectedTool(), PaintTool::cloneStamp);
    EXPECT_EQ(relaunched.brushSize(), 33);
}

TEST_F(SettingsWindowTest, ZoomSliderLabelsAndEnds)
{
    struct Case {
        double zoom;
        const char* label;
    };
    // The percentage is cut off, not rounded: 1.237 gives 123.7 and shows as "123%".
    for (const Case& c : {Case{1.237, "123%"}, Case{0.1, "10%"}, Case{64, "6400%"}, Case{1, "100%"}, Case{2.5, "250%"}})
        EXPECT_EQ(ViewSettingsPane::zoomText(c.zoom), c.label) << c.zoom;

    ProjectStore store(false);
    ViewSettingsPane pane(store);
    QSlider* slider = pane.zoomSlider();
    slider->setValue(slider->minimum());
    // The scale is worked out from a whole slider position, so a tiny floating-point error is
    // allowed at both ends.
    EXPECT_NEAR(store.zoomScale(), 0.1, 1e-9);
    EXPECT_EQ(pane.zoomLabel()->text(), "10%");
    slider->setValue(slider->maximum());
    EXPECT_NEAR(store.zoomScale(), 64, 1e-9);
    EXPECT_EQ(pane.zoomLabel()->text(), "6400%");
    store.setZoomScale(1.237);
    EXPECT_EQ(pane.zoomLabel()->text(), "123%");
    // As with the brush size, following the store must not write the nearest slider position back
    // over the exact scale.
    EXPECT_DOUBLE_EQ(store.zoomScale(), 1.237);
}

TEST_F(SettingsWindowTest, HistoryControlsAreEnabledByTheSwitchesAboveThem)
{
    ProjectStore store(false);
    HistoryAndRestoreSettingsPane pane(store);
    // Turning off restoring disables both controls that depend on it.
    pane.restoreOnLaunchToggle()->click();
    EXPECT_FALSE(pane.keepHistoryToggle()->isEnabled());
    EXPECT_FALSE(pane.entryLimitPicker()->isEnabled());
    // An invalid value means the key was never written, so the history choice is kept for when
    // restoring is turned on again.
    EXPECT_FALSE(stored("Sablecrest.keepRecoveryHistory").isValid()) << "disabling does not change the value";
    pane.restoreOnLaunchToggle()->click();
    // Now only the history switch is off. It stays enabled so that it can be turned back on, and
    // just the limit below it is locked.
    pane.keepHistoryToggle()->click();
    EXPECT_TRUE(pane.keepHistoryToggle()->isEnabled());
    EXPECT_FALSE(pane.entryLimitPicker()->isEnabled());
}

TEST_F(SettingsWindowTest, EntryLimitOffersFourChoicesAndLeavesAnOddStoredValueUnselected)
{
    ProjectStore store(false);
    {
        HistoryAndRestoreSettingsPane pane(store);
        QStringList texts;
        for (int i = 0; i < pane.entryLimitPicker()->count(); ++i)
            texts << pane.entryLimitPicker()->itemText(i);
        EXPECT_EQ(texts, QStringList({"10 steps", "25 steps", "50 steps", "100 steps"}));
        // Index 2 is "50 steps". Here setting the index is enough to store the value, unlike the
        // tool picker, which needs activated().
        pane.entryLimitPicker()->setCurrentIndex(2);
        EXPECT_EQ(stored("Sablecrest.recoveryHistoryEntryLimit").toInt(), 50);
        EXPECT_EQ(RecoveryPreferences::historyEntryLimit(UserDefaults::snapshot()), 50);
    }
    // 30 is not among the four choices, so the picker shows no selection. Building the pane must
    // not replace the stored number with one it can show.
    UserDefaults::setValue("Sablecrest.recoveryHistoryEntryLimit", 30);
    HistoryAndRestoreSettingsPane pane(store);
    EXPECT_EQ(pane.entryLimitPicker()->currentIndex(), -1);
    EXPECT_EQ(stored("Sablecrest.recoveryHistoryEntryLimit").toInt(), 30);
}

TEST_F(SettingsWindowTest, ChangingTheHistoryChoicesRewritesTheRecoveryFileAtOnce)
{
    ProjectStore store(true);
    PaintProject project = smallProject();
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    for (int i = 0; i < 30; ++i) {
        // A new title on each pass gives every history entry a different state to record.
        project.title = QStringLiteral("Step %1").arg(i);
        // The changed project goes into the store first, because recordHistory() is given just the
        // project's id.
        store.setOpenProject(0, project);
        store.recordHistory(project.id, QStringLiteral("Edit"), QStringLiteral("paintbrush"));
    }
    // Taken before any setting changes, to show later that trimming the file leaves the history in
    // memory alone.
    const size_t editorEntries = store.history(project.id).entries.size();
    ASSERT_GE(editorEntries, 30u);

    HistoryAndRestoreSettingsPane pane(store);
    pane.entryLimitPicker()->setCurrentIndex(0); // 10 steps
    // The file is written in the background, so loading it without waiting could read the earlier
    // contents.
    store.waitForRecoveryWrites();
    auto session = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->histories.count(project.id));
    // Of the 30 or more entries in the editor, at most 10 may reach the file.
    EXPECT_LE(session->histories.at(project.id).entries.size(), 10u);
    // The lower bound rules out passing because the history was dropped altogether.
    EXPECT_GT(session->histories.at(project.id).entries.size(), 1u);
    EXPECT_EQ(store.history(project.id).entries.size(), editorEntries) << "the editor keeps its whole history";

    pane.keepHistoryToggle()->click();
    store.waitForRecoveryWrites();
    session = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(session);
    // The session itself is still saved; turning history off takes out just the histories.
    EXPECT_TRUE(session->histories.empty());

    // Turning history on again brings the entries back to the file without a new edit, which works
    // because the store kept them in memory.
    pane.keepHistoryToggle()->click();
    store.waitForRecoveryWrites();
    session = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->histories.count(project.id));
    EXPECT_GT(session->histories.at(project.id).entries.size(), 1u);
}

}
