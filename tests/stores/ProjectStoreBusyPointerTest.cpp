/*
 * Runs save, close, quit, open and import commands on a headless project store and compares the
 * ordered notes each one leaves, a note pairing a moment with the pointer shown then. Hooks in the
 * file reader and the image renderer, and the scripted questions, all write to the one log of a
 * Commands fixture. runCases builds a fresh fixture for each table row, prepares it, clears the
 * log, runs the command, then checks the notes, the status line and the pointer left behind. The
 * hooks are set without an object, so two fixtures alive at once would replace each other's.
 */
#include "models/png/PngCodec.h"
#include "services/io/ProjectFileService.h"
#include "services/io/ProjectImageExportService.h"
#include "services/io/RegularFileReader.h"
#include "services/platform/PointerNotingQuestions.h"
#include "stores/ProjectStore.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

// A save, an export or an opening holds the window's thread for as long as it works: the
// program shows the busy pointer over its windows meanwhile, the normal one while a question
// in the middle waits for the user, and its windows' own pointers once the command is over,
// however it ended. The pointer is read from inside the work: as a file is read, and as the
// image a save writes is flattened.
namespace {

// A headless store whose questions are answered from a script; reading a file and
// flattening a project note the pointer shown at that moment.
struct Commands {
    Commands()
    {
        // Only the file name is noted: the temporary folder's path differs from run to run and
        // could not stand in an expected list.
        RegularFileReader::setBeforeOpeningForTesting(
            [this](const QString& path) { log.note("reading " + QFileInfo(path).fileName().toStdString()); });
        ProjectImageExportService::Testing::setBeforeRendering([this] { log.note("flattening"); });
    }
    ~Commands()
    {
        // The hooks captured this fixture; left in place, a later file read or rendering would
        // write to a log that is gone.
        RegularFileReader::setBeforeOpeningForTesting({});
        ProjectImageExportService::Testing::resetForTesting();
    }
    // The hooks hold this object's address. A copy would never be noted to, and its destructor
    // would take the original's hooks away.
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // ASSERT_TRUE returns from the function it stands in, so this must return void, and a failed
    // open ends the helper but not the test that called it.
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void writePNG(const QString& name) const
    {
        QImage image(24, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(40, 120, 200));
        writeFile(name, PngCodec::encode(image)->bytes());
    }

    // A project with unsaved work: a new one with a second layer, as an edit leaves it.
    void editedUntitledProject()
    {
        store.createUntitledProject(24, 16, 72);
        // This is a copy: the store sees the second layer only when setOpenProject hands it back,
        // and recordHistory then adds the step for it.
        PaintProject project = store.openProjects().at(size_t(*store.activeIndex()));
        project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Ink"), true, false, 1, std::nullopt});
        store.setOpenProject(*store.activeIndex(), project);
        store.recordHistory(project.id, QStringLiteral("New Layer"), QStringLiteral("plus.square"));
    }

    // The order of these members matters: questions is built from log, and store from questions,
    // so each must be declared after what it uses.
    QTemporaryDir dir;
    PointerLog log;
    std::shared_ptr<PointerNotingQuestions> questions = std::make_shared<PointerNotingQuestions>(log);
    ProjectStore store{false, {questions, {}, nullptr}};
};

struct Case {
    const char* name;
    std::function<void(Commands&)> prepare; // before the pointer is noted
    std::function<void(Commands&)> command;
    // The expected notes in order, each a moment followed by the pointer's name, such as "save
    // panel: normal".
    std::vector<std::string> pointers;
    // Only the start of the status is compared, so a failure row can expect "Save failed: " and
    // leave the reason open.
    QString statusStart;
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands commands;
        // A failure here returns from runCases, so the remaining rows are not run.
        ASSERT_TRUE(commands.dir.isValid());
        c.prepare(commands);
        // Preparing may itself save or open files and leave notes; from here on the log holds the
        // command's alone.
        commands.log.entries.clear();
        c.command(commands);
        EXPECT_EQ(commands.log.entries, c.pointers);
        EXPECT_TRUE(commands.store.statusMessage().startsWith(c.statusStart)) << commands.store.statusMessage().toStdString();
        // The notes cover moments inside the work, so a busy pointer left up after the last one
        // shows only here.
        EXPECT_EQ(shownPointer(), "normal") << "after the command";
    }
}

TEST(ProjectStoreBusyPointer, SavesAndExportsShowTheBusyPointerWhileTheyWorkAndTheNormalOneForQuestions)
{
    runCases({
        {"Save of a new project asks where, then writes",
         [](Commands& c) {
             // Saving a package renders the project too, which is why "flattening" is expected
             // here as well as for the image formats.
             c.editedUntitledProject();
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("Poster"), SaveFormat::project});
         },
         [](Commands& c) { c.store.saveActiveProject(); }, {"save panel: normal", "flattening: busy"},
         "Saved Poster.sablecrest"},
        {"Save As an image over a file, flattening two layers",
         [](Commands& c) {
             c.editedUntitledProject();
             // The panel answers "Poster" without an extension and the save goes to Poster.jpg, so
             // this is the file the first alert asks about replacing.
             c.writeFile("Poster.jpg", "old");
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("Poster"), SaveFormat::jpeg});
             c.questions->alertAnswers = {0, 0}; // replace it, save flattened
         },
         [](Commands& c) { c.store.saveActiveProjectAs(); },
         {"save panel: normal", "alert: normal", "alert: normal", "flattening: busy"}, "Saved Poster.jpg"},
        {"Save into a folder that is not there",
         [](Commands& c) {
             // The project is flattened before the missing folder makes the write fail, so the
             // busy note comes even though nothing is saved.
             c.editedUntitledProject();
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("gone/Poster"), SaveFormat::project});
         },
         [](Commands& c) { c.store.saveActiveProjectAs(); }, {"save panel: normal", "flattening: busy"},
         "Save failed: "},
        {"Closing a project and saving it first",
         [](Commands& c) {
             c.editedUntitledProject();
             c.questions->alertAnswers = {0}; // Save
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("Kept"), SaveFormat::project});
         },
         [](Commands& c) { EXPECT_TRUE(c.store.closeActiveProjectRequestingSave()); },
         {"alert: normal", "save panel: normal", "flattening: busy"}, "Saved Kept.sablecrest"},
        {"Quitting with two projects saved first",
         [](Commands& c) {
             c.editedUntitledProject();
             c.editedUntitledProject();
             // Each project takes one alert answer and one panel answer, so question, panel and
             // flattening run twice in turn, and the last status names the second file.
             c.questions->alertAnswers = {0, 0};
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("First"), SaveFormat::project});
             c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("Second"), SaveFormat::project});
         },
         [](Commands& c) { EXPECT_TRUE(c.store.shouldTerminateAfterHandlingUnsavedProjects()); },
         {"alert: normal", "save panel: normal", "flattening: busy", "alert: normal", "save panel: normal",
          "flattening: busy"},
         "Saved Second.sablecrest"},
    });
}

TEST(ProjectStoreBusyPointer, OpeningsShowTheBusyPointerWhileTheyReadAndTheNormalOneForQuestions)
{
    const auto writePackage = [](Commands& c) {
        c.store.createUntitledProject(24, 16, 72);
        c.questions->saveAnswers.push_back(SavePanelAnswer{c.url("Sketch"), SaveFormat::project});
        c.store.saveActiveProjectAs();
        // With its tab closed, the package has to be opened from disk by the command instead of
        // being found among the open projects.
        c.store.closeProject(*c.store.activeProjectID());
    };
    runCases({
        {"A project", writePackage, [](Commands& c) { EXPECT_TRUE(c.store.openProject(c.url("Sketch.sablecrest"))); },
         {"reading project.json: busy"}, "Opened Sketch"},
        {"A project chosen in the open panel",
         [&](Commands& c) {
             writePackage(c);
             c.questions->openAnswers.push_back(c.url("Sketch.sablecrest"));
         },
         [](Commands& c) { EXPECT_TRUE(c.store.openProjectFromPanel()); },
         {"open panel: normal", "reading project.json: busy"}, "Opened Sketch"},
        {"An image", [](Commands& c) { c.writePNG("photo.png"); },
         [](Commands& c) { EXPECT_TRUE(c.store.createProject(c.url("photo.png"))); }, {"reading photo.png: busy"},
         "Opened photo.png"},
        {"An image that is open already, read again",
         [](Commands& c) {
             c.writePNG("photo.png");
             // This first opening notes a read too, but runCases clears it; the single read
             // expected belongs to the reopening.
             c.store.createProject(c.url("photo.png"));
         },
         [](Commands& c) { EXPECT_TRUE(c.store.reopenProjectFile(*c.store.activeProjectID())); },
         {"reading photo.png: busy"}, "Opened photo.png"},
        {"A file that holds no image", [](Commands& c) { c.writeFile("broken.png", "not an image"); },
         [](Commands& c) { EXPECT_FALSE(c.store.createProject(c.url("broken.png"))); }, {"reading broken.png: busy"},
         "Open failed: "},
        {"An SVG, asked its size",
         [](Commands& c) {
             c.writeFile("drawing.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                                        R"(<rect width="20" height="10" fill="red"/></svg>)");
             // The size question is answered with the drawing's own 20 by 10. It comes after the
             // read, so the pointer must go from busy back to normal within one opening.
             c.questions->svgSizeAnswer = [](const SVGSizeDialogState&) {
                 return std::optional<SVGImportSizeResult>({20, 10});
             };
         },
         [](Commands& c) { EXPECT_TRUE(c.store.createProject(c.url("drawing.svg"))); },
         {"reading drawing.svg: busy", "SVG size: normal"}, "Opened drawing.svg"},
        {"An image imported as a layer",
         [](Commands& c) {
             c.store.createUntitledProject(24, 16, 72);
             c.writePNG("photo.png");
             c.questions->openAnswers.push_back(c.url("photo.png"));
         },
         [](Commands& c) { c.store.importLayerFromFile(); }, {"open panel: normal", "reading photo.png: busy"},
         "Imported photo.png"},
    });
}

TEST(ProjectStoreBusyPointer, AnOpeningEndedByAnExceptionTakesTheBusyPointerDown)
{
    Commands commands;
    commands.writePNG("photo.png");
    // This replaces the hook the fixture installed. It refers to locals of the test, and the
    // fixture's destructor removes it before they can be used again.
    RegularFileReader::setBeforeOpeningForTesting([&](const QString&) {
        commands.log.note("reading");
        throw std::bad_alloc();
    });
    // The store must let the exception through to the caller, not turn it into a failed opening,
    // and still put the pointer back on the way out.
    EXPECT_THROW(commands.store.createProject(commands.url("photo.png")), std::bad_alloc);
    EXPECT_EQ(commands.log.entries, std::vector<std::string>{"reading: busy"});
    EXPECT_EQ(shownPointer(), "normal");
}

}
