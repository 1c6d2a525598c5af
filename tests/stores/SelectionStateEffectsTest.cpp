// The effects, Color Removal and Align Object from every selection state a user meets, the stored
// bytes checked against what each command is meant to do (PixelCommandModels.h).

#include "PixelCommandModels.h"
#include "SelectionTestSupport.h"

#include <gtest/gtest.h>

using namespace PixelCommandModel;
using SelectionStates::State;
using SelectionStates::activeProject;
using SelectionStates::allStates;
using SelectionStates::samePixels;
using SelectionStates::stateName;
using SelectionTest::historyTitles;

namespace {

QImage storedLayer(const ProjectStore& store) { return layerPixels(activeProject(store), 0); }

// An effect works on the whole selected layer whatever is selected; floating pixels are merged
// into their layer first, in the same step, which ends the selection. Anything else selected
// stays. One undo brings back the layer as it was, and floating pixels with it.
TEST(SelectionStateEffects, EveryEffectChangesTheWholeLayerAsWithNothingSelected)
{
    for (const SablecrestPlugin& plugin : PluginCatalog::builtIn()) {
        for (const State state : allStates()) {
            SCOPED_TRACE(plugin.title.toStdString() + " from " + stateName(state));
            ProjectStore store(false);
            QTemporaryDir folder;
            const PaintProject before = openLayers(store, folder, {{artwork(), QStringLiteral("Photo")}}, state);
            const QStringList steps = historyTitles(store, before.id);
            const QImage merged = withFloatingMerged(before, 0);

            ASSERT_TRUE(store.applyPlugin(plugin)) << store.statusMessage().toStdString();

            EXPECT_EQ(store.statusMessage(), QStringLiteral("Applied ") + plugin.title);
            EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{plugin.title});
            EXPECT_TRUE(samePixels(storedLayer(store), effectWithNothingSelected(plugin, merged)));
            if (plugin.effect == SablecrestPluginEffect::posterize) {
                EXPECT_TRUE(samePixels(storedLayer(store), posterized(merged)));
            }
            EXPECT_EQ(selectionOf(activeProject(store)),
                      state == State::floating ? SelectionFields{} : selectionOf(before));

            store.undo(before.id);
            EXPECT_EQ(activeProject(store).layers, before.layers);
            EXPECT_EQ(activeProject(store).floatingSelection, before.floatingSelection);
        }
    }
}

struct RemovalCase {
    const char* name;
    ColorRemovalSettings settings;
    double red, green, blue; // the preset's colour on the 0...255 scale
};

const RemovalCase removalCases[] = {
    {"white, tolerance 1", {1, 0, ColorRemovalPreset::white}, 255, 255, 255},
    {"black, tolerance 2, threshold 120", {2, 120, ColorRemovalPreset::black}, 0, 0, 0},
};

// Color Removal processes the whole selected layer and does not consult the selection: its
// pixels follow the rule wherever anything is selected, and the selection, floating pixels
// included, stays as it was. The dialog's previews, its OK and its cancel, and the repeat that
// applies it at once all give the same pixels.
TEST(SelectionStateEffects, ColorRemovalFollowsItsRuleOnTheWholeLayer)
{
    for (const RemovalCase& removal : removalCases) {
        for (const State state : allStates()) {
            SCOPED_TRACE(std::string(removal.name) + " from " + stateName(state));
            ProjectStore store(false);
            QTemporaryDir folder;
            const PaintProject before = openLayers(store, folder, {{artwork(), QStringLiteral("Photo")}}, state);
            const QStringList steps = historyTitles(store, before.id);
            const QImage expected = colourRemoved(layerPixels(before, 0), removal.red, removal.green, removal.blue,
                                                  removal.settings.tolerancePercentage,
                                                  removal.settings.transparentAlphaThresholdPercentage);

            // Cancelled after a preview: the project as it was, no step.
            store.beginColorRemovalPreview();
            store.previewColorRemoval(removal.settings);
            EXPECT_TRUE(samePixels(storedLayer(store), expected)) << "previewed";
            store.cancelColorRemovalPreview();
            EXPECT_EQ(activeProject(store), before);
            EXPECT_EQ(historyTitles(store, before.id), steps);

            // A preview, another, then the first again and OK: one step of the rule's pixels.
            store.beginColorRemovalPreview();
            store.previewColorRemoval(removal.settings);
            store.previewColorRemoval(ColorRemovalSettings{0, 0, ColorRemovalPreset::red});
            store.previewColorRemoval(removal.settings);
            store.commitColorRemovalPreview();
            EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{QStringLiteral("Color Removal")});
            EXPECT_TRUE(samePixels(storedLayer(store), expected)) << "committed";
            EXPECT_EQ(selectionOf(activeProject(store)), selectionOf(before));

            // Undone, then repeated: the same pixels again, applied at once.
            store.undo(before.id);
            EXPECT_EQ(activeProject(store).layers, before.layers);
            EXPECT_EQ(activeProject(store).floatingSelection, before.floatingSelection);
            const SelectionFields undone = selectionOf(activeProject(store));
            store.repeatLastAction();
            EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{QStringLiteral("Color Removal")});
            EXPECT_TRUE(samePixels(storedLayer(store), expected)) << "repeated";
            EXPECT_EQ(selectionOf(activeProject(store)), undone);
        }
    }
}

struct AlignCase {
    AlignObjectAction action;
    int horizontal, vertical; // -1 start, 0 centre, 1 end, 2 kept
};

const AlignCase alignCases[] = {
    {AlignObjectAction::topLeft, -1, -1},
    {AlignObjectAction::center, 0, 0},
    {AlignObjectAction::bottomRight, 1, 1},
    {AlignObjectAction::verticalMiddle, 2, 0},
};

// Align Object moves the visible pixels of the selected layer within the active selection's
// rectangle (cut to the canvas; a mask does not narrow it), or within the canvas when nothing is
// selected; floating pixels stay floating, their place being the area. When nothing would move,
// the command says so and records nothing.
TEST(SelectionStateEffects, AlignObjectMovesTheVisibleBlockWithinTheSelectedArea)
{
    for (const State state : allStates()) {
        int moved = 0;
        for (const AlignCase& align : alignCases) {
            SCOPED_TRACE(title(align.action).toStdString() + " from " + stateName(state));
            ProjectStore store(false);
            QTemporaryDir folder;
            const PaintProject before = openLayers(store, folder, {{artwork(), QStringLiteral("Photo")}}, state);
            const QStringList steps = historyTitles(store, before.id);
            const QImage layer = layerPixels(before, 0);
            const std::optional<PixelSelection> selection = SelectionStates::activeSelection(before);
            const QRect area = selection
                ? SelectionStates::workRect(*selection, int(before.canvasWidth), int(before.canvasHeight))
                : QRect(0, 0, int(before.canvasWidth), int(before.canvasHeight));
            const QImage expected = aligned(layer, area, align.horizontal, align.vertical);
            const bool moves = !samePixels(expected, layer);
            moved += moves ? 1 : 0;

            store.beginAlignObjectPreview();
            store.previewAlignObject(align.action);
            EXPECT_TRUE(samePixels(storedLayer(store), expected)) << "previewed";
            store.commitAlignObjectPreview();

            EXPECT_TRUE(samePixels(storedLayer(store), expected)) << "committed";
            EXPECT_EQ(selectionOf(activeProject(store)), selectionOf(before));
            if (moves) {
                EXPECT_EQ(historyTitles(store, before.id), steps + QStringList{QStringLiteral("Align Object")});
                EXPECT_EQ(store.statusMessage(), title(align.action) + QStringLiteral(" applied"));
            } else {
                EXPECT_EQ(historyTitles(store, before.id), steps);
                EXPECT_EQ(activeProject(store), before);
            }
        }
        EXPECT_GT(moved, 0) << stateName(state) << ": no case moves anything";
    }
}

}
