/*
 * Supplies the named test pictures whose PNG size is measured, as a table of functions that each
 * produce one image on demand. Pictures come from four sources: files in the photo folder, widgets
 * rendered off screen, QPainter drawings, and colour functions evaluated per pixel, besides a few
 * taken from BenchImages. Files and widget grabs pass through one conversion to untagged
 * premultiplied ARGB32, while the drawings here start in that format. A missing file travels as a
 * null image up to the caller. The table is built once and building it draws nothing, so it can be
 * listed before a QApplication exists, but the widget entries need one when made.
 */
#include "PngCorpus.h"

#include "BenchImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QStyleFactory>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Pixels only: a photograph's colour profile would follow it into the other tools' files.
QImage premultiplied(const QImage& image)
{
    // A missing or unreadable file arrives as a null image and leaves as one, which is how the
    // caller learns that there is nothing to measure.
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Assigning an empty colour space drops the tag and leaves the pixel values as they are; no
    // colour conversion takes place.
    out.setColorSpace(QColorSpace());
    return out;
}

// Rows of a made-up program, enough for a screenful: the kind of text people screenshot.
const char* const programText = R"(#include "document/Layer.h"

#include <algorithm>
#include <vector>

namespace Document {

// Folds the visible layers into one image, bottom to top, each at its own opacity.
Image flatten(const std::vector<Layer>& layers, Size canvas, Colour background)
{
    Image result(canvas, background);
    for (const Layer& layer : layers) {
        if (!layer.visible || layer.opacity <= 0.0)
            continue; // nothing of it shows
        const Image pixels = layer.decode();
        if (pixels.empty()) {
            log("layer %s has no pixels", layer.name.c_str());
            continue;
        }
        result.blend(pixels, layer.opacity, BlendMode::SourceOver);
    }
    return result;
}

struct Stroke {
    std::vector<Point> points;
    double width = 12.0;
    Colour colour = Colour::black();
    bool antialiased = true;
};

int countOpaque(const Image& image)
{
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += image.alpha(x, y) == 255 ? 1 : 0;
    return opaque;
}

} // namespace Document
)";

// Colours one line at a time in three passes: keywords, quoted text, then the comment. A later
// setFormat replaces an earlier one, so the order matters: in "} // namespace Document" the word
// namespace is first blue and then grey with the rest of the comment.
class CodeColours : public QSyntaxHighlighter {
public:
    explicit CodeColours(QTextDocument* document) : QSyntaxHighlighter(document) {}

protected:
    void highlightBlock(const QString& text) override
    {
        // Static, so that the patterns are compiled once and not again for each line of text.
        static const QRegularExpression keyword(
            QStringLiteral("\\b(const|for|if|return|continue|struct|namespace|int|double|bool|auto|true|false)\\b"));
        // The second alternative takes lower-case names only: <algorithm> turns green, while the
        // <Layer> in std::vector<Layer> stays plain.
        static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|<[a-z]+>"));
        for (auto it = keyword.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), QColor(0, 0, 192));
        }
        for (auto it = quoted.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), QColor(0, 128, 0));
        }
        // The grey runs from the first pair of slashes to the end of the line. In "continue; //
        // nothing of it shows", indented by 12, it starts at column 22 and the keyword before it
        // stays blue.
        const int comment = int(text.indexOf(QStringLiteral("//")));
        if (comment >= 0)
            setFormat(comment, int(text.size()) - comment, QColor(128, 128, 128));
    }
};

// Renders a widget that never appears on the display. The fixed size keeps the picture's
// dimensions independent of size hints.
QImage grabbed(QWidget& widget, QSize size)
{
    widget.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    widget.setFixedSize(size);
    // Has to be set before show(), which then runs layout and show events without putting a window
    // on the screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Lets layout and style work queued by show() finish; grabbing earlier could catch a
    // half-arranged window.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    widget.hide();
    return premultiplied(image);
}

QImage textEditorWindow()
{
    QMainWindow window;
    for (const char* menu : {"File", "Edit", "Selection", "View", "Go", "Run", "Terminal", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu));
    auto* editor = new QPlainTextEdit;
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(15);
    editor->setFont(mono);
    // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
    new CodeColours(editor->document());
    QString text = QString::fromUtf8(programText);
    // The program is 41 lines long; fields 6 to 30, counted from 0, repeat the 25 lines from the
    // blank one above flatten to the one below Stroke, making 66. The text ends in a newline, so
    // the repeat starts on a line of its own.
    editor->setPlainText(text + text.section(QLatin1Char('\n'), 6, 30));
    window.setCentralWidget(editor);
    window.statusBar()->showMessage(QStringLiteral("Ln 12, Col 5    Spaces: 4    UTF-8    LF    C++"));
    return grabbed(window, QSize(1920, 1080));
}

// An opaque image of colour(x, y) at every pixel.
template <typename Colour>
QImage perPixel(int width, int height, Colour colour)
{
    // The pixels are written unchecked into a premultiplied image, so colour must return full
    // alpha, as qRgb does. A translucent value would have to be premultiplied already.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = colour(x, y);
    }
    return image;
}

// The same window as the two colours it nearly is: dark text on light ground.
QImage twoColours(const QImage& image)
{
    // The threshold of 150 lies above the grey level of each syntax colour, so coloured text turns
    // black too: the blue (0, 0, 192) has level 30, the green (0, 128, 0) 64 and the comment grey
    // 128. Lighter edge pixels of the glyphs become white.
    return perPixel(image.width(), image.height(), [&image](int x, int y) {
        return qGray(image.pixel(x, y)) < 150 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    });
}

// Five pages are built alike, but only the current one, the first, is visible in the grab; the
// others show as tab labels. Layouts and the tab widget hand their contents to the dialog, whose
// destruction frees them.
QImage settingsDialog()
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget;
    for (const char* name : {"General", "Canvas", "Export", "Recovery", "Plugins"}) {
        auto* page = new QWidget;
        auto* columns = new QHBoxLayout(page);
        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Name:"), new QLineEdit(QStringLiteral("Untitled project")));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Pixels"), QStringLiteral("Inches"), QStringLiteral("Centimetres")});
        form->addRow(QStringLiteral("Units:"), combo);
        form->addRow(QStringLiteral("Opacity:"), new QSlider(Qt::Horizontal));
        form->addRow(QString(), new QCheckBox(QStringLiteral("Restore open projects on launch")));
        form->addRow(QString(), new QCheckBox(QStringLiteral("Keep the history of each project")));
        form->addRow(QStringLiteral("Resolution:"), new QLineEdit(QStringLiteral("72 DPI")));
        auto* group = new QGroupBox(QStringLiteral("Recent files"));
        auto* list = new QListWidget;
        for (int i = 1; i <= 14; ++i)
            list->addItem(QStringLiteral("Holiday sketch %1.sablecrest — ~/Pictures/Projects").arg(i));
        (new QVBoxLayout(group))->addWidget(list);
        columns->addLayout(form, 1);
        columns->addWidget(group, 1);
        tabs->addTab(page, QString::fromLatin1(name));
    }
    layout->addWidget(tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel")));
    buttons->addWidget(new QPushButton(QStringLiteral("OK")));
    layout->addLayout(buttons);
    return grabbed(dialog, QSize(1100, 760));
}

// Cell values come from integer arithmetic, so they look irregular yet repeat exactly. Row 1,
// column 1 gives 112648, modulo 100000 is 12648, shown as 126.48. The largest sum, 1619240, is far
// inside the range of int.
QImage spreadsheet()
{
    QTableWidget table(60, 12);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 12; ++c)
            table.setItem(r, c, new QTableWidgetItem(QString::number((r * 7919 + c * 104729) % 100000 / 100.0, 'f', 2)));
    // Twelve columns of 125 take 1500 pixels, which leaves 100 of the window's width for the row
    // header and scroll bar.
    table.horizontalHeader()->setDefaultSectionSize(125);
    return grabbed(table, QSize(1600, 900));
}

QImage whitePage(int width, int height)
{
    // A new QImage has undefined pixels; the fill makes the page opaque before anything is drawn
    // on it.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QFont sans(int pixels)
{
    // Sized in pixels and not points, so that text does not scale with the screen's DPI.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

QImage flowchart()
{
    QImage image = whitePage(1600, 1000);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sans(22));
    const QStringList steps = {"Open file", "Decode pixels", "Valid?", "Show error", "Add layer", "Record history",
                               "Save package", "Done"};
    const QColor fills[] = {QColor(0xdd, 0xee, 0xff), QColor(0xff, 0xf2, 0xcc), QColor(0xe2, 0xf0, 0xd9)};
    for (int i = 0; i < steps.size(); ++i) {
        // Four boxes to a row: step 5 sits in column 1 of row 1, at x 470 and y 570. The column
        // pitch of 370 less the box width of 260 leaves the 110 that the arrow below spans.
        const QRectF box(100 + (i % 4) * 370, 120 + (i / 4) * 450, 260, 120);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(fills[i % 3]);
        p.drawRoundedRect(box, 14, 14);
        p.drawText(box, Qt::AlignCenter, steps[i]);
        // The last box of a row has no right-hand neighbour to point to.
        if (i % 4 != 3) {
            const QPointF from(box.right(), box.center().y()), to(box.right() + 110, box.center().y());
            p.drawLine(from, to);
            // The dark brush fills the arrowhead only; the next pass sets the box's fill again.
            p.setBrush(QColor(60, 60, 60));
            p.drawPolygon(QPolygonF({to, to + QPointF(-14, -8), to + QPointF(-14, 8)}));
        }
    }
    // Joins the two rows: from the bottom centre of step 3 (1340, 240), down to y 420, left, then
    // down to the top centre of step 4 (230, 570).
    p.setPen(QPen(QColor(60, 60, 60), 2, Qt::DashLine));
    p.drawLine(QPointF(1340, 240), QPointF(1340, 420));
    p.drawLine(QPointF(1340, 420), QPointF(230, 420));
    p.drawLine(QPointF(230, 420), QPointF(230, 570));
    return image;
}

QImage barChart()
{
    QImage image = whitePage(1200, 800);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sans(16));
    p.setPen(QColor(220, 220, 220));
    // Sets the vertical scale used by labels and bars alike: value v lies at y = 700 - 6v, so 0 is
    // at 700 and 100 at 100.
    for (int i = 0; i <= 10; ++i)
        p.drawLine(100, 700 - i * 60, 1150, 700 - i * 60);
    p.setPen(Qt::black);
    for (int i = 0; i <= 10; ++i)
        p.drawText(QRectF(20, 690 - i * 60, 70, 20), Qt::AlignRight, QString::number(i * 10));
    const QColor colours[] = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44), QColor(214, 39, 40)};
    for (int month = 0; month < 12; ++month) {
        for (int s = 0; s < 4; ++s) {
            // Stays between 20 and 90, inside the scale. Month 0 of series 0 is exactly 20: a bar
            // 120 high with its top at 580.
            const double value = 20 + 70 * std::abs(std::sin(month * 0.7 + s * 1.3));
            p.fillRect(QRectF(115 + month * 86 + s * 18, 700 - value * 6, 16, value * 6), colours[s]);
        }
        // The C locale keeps the month names the same whatever the user's language.
        p.drawText(QRectF(110 + month * 86, 710, 80, 20), Qt::AlignCenter, QLocale::c().monthName(month + 1, QLocale::ShortFormat));
    }
    p.setFont(sans(26));
    p.drawText(QRectF(0, 20, 1200, 40), Qt::AlignCenter, QStringLiteral("Layers saved per month"));
    return image;
}

// Shapes drawn without smoothing in a few flat colours, as pixel art and icons are.
QImage flatIllustration()
{
    // With antialiasing left off, edges add no blended shades: the picture holds just the ground
    // and four drawing colours. Later shapes cover earlier ones.
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 240, 210));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    p.drawEllipse(QRect(120, 100, 500, 500));
    p.setBrush(QColor(240, 190, 40));
    p.drawRect(QRect(480, 420, 420, 420));
    p.setBrush(QColor(200, 50, 60));
    p.drawPolygon(QPolygon({QPoint(100, 950), QPoint(400, 600), QPoint(700, 950)}));
    p.setPen(QPen(QColor(30, 30, 30), 12));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(40, 40, 944, 944));
    return image;
}

QImage checkerboard()
{
    // Squares of 64 pixels, coloured by the parity of column plus row: (63, 0) is white, (64, 0)
    // grey, (64, 64) white again.
    return perPixel(2048, 2048, [](int x, int y) { return ((x / 64 + y / 64) % 2) ? qRgb(204, 204, 204) : qRgb(255, 255, 255); });
}

// Smooth diagonal stripes, drawn with antialiasing: many colours, all on the edges.
QImage stripes()
{
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(245, 245, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 140, 200));
    // Each stripe moves 1200 to the right over the height of 1200, so the first must start at
    // -1200 to reach the bottom left corner. Each is 30 wide in a period of 80.
    for (int i = -1200; i < 1600; i += 80)
        p.drawPolygon(QPolygonF({QPointF(i, 0), QPointF(i + 30, 0), QPointF(i + 1230, 1200), QPointF(i + 1200, 1200)}));
    return image;
}

// A square of a photograph repeated, as a photographic texture fills a surface.
QImage tiled(const QImage& photo, int side, int size)
{
    // Limited to the photo's own size because copy() fills whatever lies outside the source with
    // transparent pixels.
    const QImage tile = photo.copy(0, 0, std::min(side, photo.width()), std::min(side, photo.height()));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is returned.
    QPainter(&image).fillRect(image.rect(), QBrush(tile));
    return image;
}

}

namespace PngCorpus {

QString photoFolder()
{
    // An empty variable counts as unset. The lookup happens each time a file entry is made, not
    // when the table is built.
    const QString set = qEnvironmentVariable("SABLECREST_PNG_CORPUS");
    return set.isEmpty() ? QDir::current().filePath(QStringLiteral("bench-corpus")) : set;
}

const std::vector<Entry>& entries()
{
    // Built on first use and never changed, so references to entries stay valid; the size
    // benchmark keeps such references in its registered functions.
    static const std::vector<Entry> all = [] {
        const auto photo = [](const char* file) {
            // Keeps just the pointer, so file must outlive the table, as the string literals below
            // do.
            return [file] { return premultiplied(QImage(QDir(photoFolder()).filePath(QString::fromLatin1(file)))); };
        };
        const auto textEditor = [] {
            // Rendered on the first request and then shared, so the full-colour and two-colour
            // entries show the same window.
            static const QImage window = textEditorWindow();
            return window;
        };
        return std::vector<Entry>{
            {"astronaut.png", "photo", photo("astronaut.png")},
            {"coffee.png", "photo", photo("coffee.png")},
            {"chelsea.png", "photo", photo("chelsea.png")},
            {"camera.png", "photo", photo("camera.png")},
            {"hubble_deep_field.jpg", "photo", photo("hubble_deep_field.jpg")},
            {"rocket.jpg", "photo", photo("rocket.jpg")},
            {"photo-like 4000x3000", "photo", [] { return BenchImages::photoLayer(); }},
            {"adwaita-l.webp", "wallpaper", photo("adwaita-l.webp")},
            {"wood-l.webp", "wallpaper", photo("wood-l.webp")},
            {"symbolic-l.webp", "wallpaper", photo("symbolic-l.webp")},
            {"text editor 1920x1080", "screenshot", textEditor},
            {"text editor, 2 colours", "screenshot", [=] { return twoColours(textEditor()); }},
            {"settings dialog", "screenshot", settingsDialog},
            {"spreadsheet", "screenshot", spreadsheet},
            {"flowchart", "diagram", flowchart},
            {"bar chart", "diagram", barChart},
            {"flat art, transparent", "diagram", [] { return BenchImages::flatArtLayer(2000, 1500); }},
            {"flat illustration", "diagram", flatIllustration},
            {"brick pattern 2048", "pattern", [] { return BenchImages::patternLayer(2048, 2048); }},
            {"checkerboard 2048", "pattern", checkerboard},
            {"diagonal stripes", "pattern", stripes},
            {"tiled photo 2048", "pattern", [=] {
                 // Reads the photo when the entry is made. A null result is passed on, so a
                 // missing file is reported as missing and not tiled from nothing.
                 const QImage coffee = photo("coffee.png")();
                 return coffee.isNull() ? coffee : tiled(coffee, 256, 2048);
             }},
        };
    }();
    return all;
}

}
