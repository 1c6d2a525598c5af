#include "models/pixels/PixelCache.h"
#include "services/platform/ClipboardImageService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextStream>

// Another process of the program at the clipboard, for the tests of the copies' files:
// "clipboard <touch|offer>". "touch" reads the clipboard's change count, as a paste does first,
// and prints "touched"; "offer" copies a small image and prints the local file its URL names.
int runClipboard(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    QTextStream out(stdout);
    if (arguments[0] == QLatin1String("touch")) {
        ClipboardImageService::changeCount();
        out << "touched\n";
        return 0;
    }
    if (arguments[0] != QLatin1String("offer"))
        return 2;
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    PixelCache pixels;
    if (!ClipboardImageService::writePNGImage(pixels, image, QStringLiteral("Other"), std::nullopt))
        return 1;
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    if (urls.size() != 1)
        return 1;
    out << urls.front().toLocalFile() << '\n';
    return 0;
}
