#include "services/platform/ClipboardImageService.h"

#include "models/CanvasLimits.h"
#include "models/ImageContentTypes.h"
#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>

#include <signal.h>
#include <sys/types.h>

namespace {

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");
const QString uriListType = QStringLiteral("text/uri-list");
const QString qtImageType = QStringLiteral("application/x-qt-image");

// The clipboard has no change count of its own: every change it reports bumps ours.
struct ClipboardState {
    qint64 changeCount = 0;
    std::optional<InternalClipboardImage> internal;
    bool connected = false;
};

ClipboardState& state()
{
    static ClipboardState s;
    if (!s.connected && QGuiApplication::clipboard()) {
        s.connected = true;
        // Copies of runs that have ended are on no clipboard any more.
        ClipboardImageService::pruneTemporaryFiles();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QGuiApplication::instance(),
                         [] { ++state().changeCount; });
    }
    return s;
}

// Writes the bytes under the name into the private folder of copies (made again when it has gone).
std::optional<QUrl> writeCopy(const PngData& png, const QString& fileName)
{
    const QString folder = ClipboardImageService::temporaryFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    // Private: the copies are the user's pixels.
    const auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(folder, privateFolder))
        return std::nullopt;

    QSaveFile file(folder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!png.writeTo(file) || !file.commit())
        return std::nullopt;
    QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + fileName);
}

// The process that wrote a copy, as the copy's name "<base name>-<process id>-<UUID>.png" says;
// nothing for a name of any other form. The number is only asked whether it runs, never sent a
// signal.
std::optional<qint64> copyOwner(const QString& fileName)
{
    const QLatin1String extension(".png");
    constexpr qsizetype uuidLength = 36;
    if (!fileName.endsWith(extension))
        return std::nullopt;
    const QStringView stem = QStringView(fileName).chopped(extension.size());
    if (stem.size() <= uuidLength || stem[stem.size() - uuidLength - 1] != QLatin1Char('-')
        || QUuid::fromString(stem.right(uuidLength)).isNull())
        return std::nullopt;
    const QStringView rest = stem.chopped(uuidLength + 1);
    const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
    if (dash <= 0)
        return std::nullopt;
    const QStringView digits = rest.mid(dash + 1);
    if (digits.isEmpty() || digits.size() > 10
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 pid = digits.toLongLong();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid;
}

// Whether a process with this number runs. In doubt it does: a number an unrelated process has
// taken over keeps the copy until that process ends as well.
bool processRuns(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// The item of one copy. Only the metadata is at hand when it is offered: the PNG bytes are
// compressed in the background (a reader that asks first waits for them), the file of the URL is
// written when a reader asks for it (and again, under the same name, when a reader finds it gone),
// and TIFF is encoded then too, so that a copy of a large image costs the window nothing. A form
// whose bytes cannot be made when asked for (memory running out, a file that cannot be written)
// comes back empty.
class CopiedImageMimeData : public QMimeData {
public:
    CopiedImageMimeData(QImage image, PngData png, QString suggestedName, bool offersFile)
        : image_(std::move(image)), png_(std::move(png)), suggestedName_(std::move(suggestedName)),
          offersFile_(offersFile)
    {
    }

    QStringList formats() const override
    {
        QStringList list{pngType, tiffType};
        list += QMimeData::formats();
        if (offersFile_)
            list << uriListType;
        return list;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == pngType)
            return pngBytes();
        if (mimeType == tiffType)
            return tiffBytes();
        if (mimeType == uriListType && offersFile_)
            return fileURL();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QVariant pngBytes() const
    {
        try {
            return QVariant(png_.bytes());
        } catch (const std::bad_alloc&) {
            return QVariant();
        }
    }
    QVariant tiffBytes() const
    {
        if (tiff_.isNull()) {
            QBuffer buffer(&tiff_);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "tiff");
            if (!writer.write(image_))
                tiff_ = QByteArray("", 0);
        }
        return tiff_.isEmpty() ? QVariant() : QVariant(tiff_);
    }
    // Written once; a write that failed is tried again by the next reader. A reader that got the
    // URL before may still come to read it: a file that has gone since is written again in its place.
    QVariant fileURL() const
    {
        try {
            if (!file_)
                file_ = ClipboardImageService::writeTemporaryPNGFile(png_, suggestedName_);
            else if (const QFileInfo written(file_->toLocalFile()); !written.exists())
                file_ = writeCopy(png_, written.fileName());
        } catch (const std::bad_alloc&) {
            file_.reset();
        }
        return file_ ? QVariant(QVariantList{*file_}) : QVariant();
    }

    QImage image_;
    PngData png_;
    QString suggestedName_;
    bool offersFile_;
    mutable QByteArray tiff_;
    mutable std::optional<QUrl> file_;
};

PastedImage pastedFrom(PngData png, QSize size, const std::optional<ClipboardImageMetadata>& metadata)
{
    PastedImage image;
    image.pngData = std::move(png);
    image.width = std::max(size.width(), 1);
    image.height = std::max(size.height(), 1);
    if (metadata) {
        image.sourceX = metadata->sourceX;
        image.sourceY = metadata->sourceY;
    }
    return image;
}

Failure tooLarge(QSize size)
{
    return Failure{CanvasLimits::refusal(size.width(), size.height()).value_or(QString())};
}

// PNG bytes from another program are kept as they are when our codec reads them, so a paste of
// our own copy after the clipboard changed hands still gives the copied bytes back.
Result<std::optional<PastedImage>> fromPNGBytes(PixelCache& pixels, const QByteArray& bytes,
                                                const std::optional<ClipboardImageMetadata>& metadata)
{
    const std::optional<QSize> header = PngCodec::imageSize(bytes);
    if (!header)
        return std::optional<PastedImage>();
    if (!CanvasLimits::accepts(header->width(), header->height()))
        return tooLarge(*header);
    PngData png(bytes);
    const std::optional<QImage> image = pixels.decode(png);
    if (!image)
        return std::optional<PastedImage>();
    return std::optional<PastedImage>(pastedFrom(std::move(png), image->size(), metadata));
}

Result<std::optional<PastedImage>> fromImage(const QImage& image, const std::optional<ClipboardImageMetadata>& metadata)
{
    if (image.isNull())
        return std::optional<PastedImage>();
    if (!CanvasLimits::accepts(image.width(), image.height()))
        return tooLarge(image.size());
    std::optional<PngData> png = PngCodec::encode(image);
    if (!png)
        return std::optional<PastedImage>();
    return std::optional<PastedImage>(pastedFrom(std::move(*png), image.size(), metadata));
}

// Another bitmap format, its size read from the header and checked before anything is decoded.
Result<std::optional<PastedImage>> fromEncodedBytes(QByteArray bytes, const QString& mimeType,
                                                    const std::optional<ClipboardImageMetadata>& metadata)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // SVG is drawn only by the vector import, after its clean-up of the markup: under another
    // type the image plugins would recognise it by its content and draw it as it stands,
    // reading any local file it names.
    const QByteArray declared = mimeType.section(QLatin1Char('/'), 1).toLatin1();
    if (declared.toLower().startsWith("svg") || QImageReader::imageFormat(&buffer).startsWith("svg"))
        return std::optional<PastedImage>();
    QImageReader reader(&buffer, declared);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !CanvasLimits::accepts(size.width(), size.height()))
        return tooLarge(size);
    reader.setAllocationLimit(int(CanvasLimits::maxPixels * 4 / (1024 * 1024)));
    QImage image;
    if (!reader.read(&image))
        return std::optional<PastedImage>();
    return fromImage(image, metadata);
}

// The program's own record of where copied pixels came from, when the clipboard holds a
// readable one.
std::optional<ClipboardImageMetadata> clipboardMetadata(const QMimeData& data)
{
    const QString type = ClipboardImageService::metadataMimeType();
    if (!data.hasFormat(type))
        return std::nullopt;
    return ClipboardImageService::decodedMetadata(data.data(type));
}

}

namespace ClipboardImageService {

qint64 changeCount() { return state().changeCount; }

const std::optional<InternalClipboardImage>& internalClipboard() { return state().internal; }

bool writePNGImage(PixelCache& pixels, const QImage& image, const QString& suggestedName,
                   std::optional<QPointF> sourceOrigin)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardState& s = state();
    if (!clipboard || image.isNull())
        return false;
    const std::optional<PngData> png = pixels.encodeInBackground(image);
    if (!png)
        return false;

    clipboard->clear();
    auto* item = new CopiedImageMimeData(image, *png, suggestedName, !temporaryFolder().isEmpty());
    if (sourceOrigin)
        item->setData(metadataMimeType(), encodedMetadata({sourceOrigin->x(), sourceOrigin->y()}));
    clipboard->setMimeData(item);

    // The clipboard gives no answer of its own; it took the item when it offers it back.
    const QMimeData* offered = clipboard->mimeData();
    if (!offered || !offered->hasFormat(pngType)) {
        s.internal.reset();
        return false;
    }
    PastedImage copied;
    copied.pngData = *png;
    copied.width = std::max(image.width(), 1);
    copied.height = std::max(image.height(), 1);
    if (sourceOrigin) {
        copied.sourceX = sourceOrigin->x();
        copied.sourceY = sourceOrigin->y();
    }
    s.internal = InternalClipboardImage{s.changeCount, std::move(copied)};
    return true;
}

Result<std::optional<PastedImage>> pastedImage(PixelCache& pixels)
{
    ClipboardState& s = state();
    if (s.internal && s.internal->changeCount == s.changeCount)
        return std::optional<PastedImage>(s.internal->image);
    s.internal.reset();

    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return std::optional<PastedImage>();
    const std::optional<ClipboardImageMetadata> metadata = clipboardMetadata(*data);

    // PNG first, then TIFF and WebP, then any other bitmap type; a form that does not decode
    // gives way to the next one.
    QStringList order{pngType, tiffType, ImageContentTypes::webp()};
    for (const QString& format : data->formats()) {
        if (ImageContentTypes::isBitmap(format) && !order.contains(format))
            order << format;
    }
    for (const QString& format : order) {
        if (!data->hasFormat(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (bytes.isEmpty())
            continue;
        Result<std::optional<PastedImage>> image =
            format == pngType ? fromPNGBytes(pixels, bytes, metadata) : fromEncodedBytes(bytes, format, metadata);
        if (!image.ok() || image.value())
            return image;
    }
    // An image another part of this program put there as a QImage. For another program's
    // clipboard Qt makes that image itself from the bytes of an image type, guessing their format
    // from the content: SVG among them would be drawn without the clean-up, and every image type
    // was tried above anyway.
    if (!data->inherits("QInternalMimeData") && data->formats().contains(qtImageType))
        return fromImage(qvariant_cast<QImage>(data->imageData()), metadata);
    return std::optional<PastedImage>();
}

std::optional<QByteArray> svgMarkup()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return std::nullopt;
    for (const QString& format : data->formats()) {
        if (ImageContentTypes::isSVG(format))
            return data->data(format);
    }
    // Text of its own only: Qt also counts a list of URLs as text, and asking for it has a copy
    // of this program make its bytes and write its file.
    if (data->hasFormat(QStringLiteral("text/plain"))) {
        const QString text = data->text();
        if (text.contains(QLatin1String("<svg"), Qt::CaseInsensitive))
            return text.toUtf8();
    }
    return std::nullopt;
}

QString temporaryFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    return cache + QStringLiteral("/Sablecrest/Clipboard");
}

QString temporaryBaseName(const QString& suggestedName)
{
    QString name = suggestedName;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name = name.trimmed();
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('-');
    }
    // Leaves room for "-<UUID>.png" within the 255 bytes a file name may have.
    while (name.toUtf8().size() > 150)
        name.chop(1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Selection") : name;
}

std::optional<QUrl> writeTemporaryPNGFile(const PngData& png, const QString& suggestedName)
{
    const QString fileName = temporaryBaseName(suggestedName) + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    std::optional<QUrl> url = writeCopy(png, fileName);
    if (url)
        pruneTemporaryFiles(fileName);
    return url;
}

void pruneTemporaryFiles(const QString& keepFileName)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        return;
    const qint64 self = QCoreApplication::applicationPid();
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (name == keepFileName)
            continue;
        // Another running process of the program may offer its copy on the clipboard still.
        if (const std::optional<qint64> owner = copyOwner(name); owner && *owner != self && processRuns(*owner))
            continue;
        dir.remove(name);
    }
}

QByteArray encodedMetadata(const ClipboardImageMetadata& metadata)
{
    JsonWriter w(QStringLiteral("clipboard metadata"), 64, JsonWriter::Style::message);
    w.beginObject();
    w.key("sourceX").number(metadata.sourceX);
    w.key("sourceY").number(metadata.sourceY);
    w.endObject();
    // A position that is not a finite number has no place to go back to: no metadata.
    Result<QByteArray> bytes = w.finish();
    return bytes ? std::move(bytes).value() : QByteArray();
}

std::optional<ClipboardImageMetadata> decodedMetadata(const QByteArray& bytes)
{
    const Result<ClipboardImageMetadata> read
        = readJson(bytes, QStringLiteral("clipboard metadata"), [](const JsonValue& root) {
              return ClipboardImageMetadata{root["sourceX"].toNumber(), root["sourceY"].toNumber()};
          });
    if (!read)
        return std::nullopt;
    return read.value();
}

}
