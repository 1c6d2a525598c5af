#include "services/io/DroppedImageService.h"

#include "models/ImageContentTypes.h"
#include "services/io/ImageFileReader.h"
#include "services/io/SVGImportService.h"
#include "support/BackgroundTasks.h"
#include "support/ProjectChangeGate.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

namespace DroppedImageService {
namespace {

const QString plainTextType = QStringLiteral("text/plain");

// Judged by name only: the file is not opened before a drop is accepted. The extension decides
// SVG and WebP in any letter case, whatever the MIME database thinks of it.
QString contentTypeOfFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return ImageContentTypes::svgType();
    if (suffix == QLatin1String("webp"))
        return ImageContentTypes::webp();
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// The inline form of the kind, or, with `file` set, whether the item's file is of that kind.
std::optional<QString> formOfKind(const DroppedItem& item, Kind kind, bool* file)
{
    *file = false;
    const auto matches = [kind](const QString& type) {
        switch (kind) {
        case Kind::svg:
            return ImageContentTypes::isSVG(type);
        case Kind::text:
            return type == plainTextType || type.startsWith(plainTextType + QLatin1Char(';'));
        case Kind::webp:
            return type == ImageContentTypes::webp();
        case Kind::image:
            return ImageContentTypes::isBitmap(type);
        case Kind::fileURL:
            return false;
        }
        return false;
    };
    for (const auto& [type, bytes] : item.forms) {
        if (matches(type))
            return type;
    }
    if (item.localFilePath.isEmpty())
        return std::nullopt;
    // A file offers its content as the kind its type names; text files are left to the file
    // pass, which reports them as holding no image.
    if (kind == Kind::fileURL || (kind != Kind::text && matches(item.fileContentType))) {
        *file = true;
        return QString();
    }
    return std::nullopt;
}

std::optional<Choice> firstOfKind(const std::vector<DroppedItem>& items, Kind kind)
{
    for (size_t i = 0; i < items.size(); ++i) {
        bool file = false;
        if (const std::optional<QString> form = formOfKind(items[i], kind, &file))
            return Choice{i, kind, *form};
    }
    return std::nullopt;
}

QByteArray formBytes(const DroppedItem& item, const QString& type)
{
    for (const auto& [formType, bytes] : item.forms) {
        if (formType == type)
            return bytes;
    }
    return {};
}

// What the loading thread hands back: a decoded bitmap, or SVG markup for the size dialog.
struct Loaded {
    std::optional<PastedImage> image;
    std::optional<QByteArray> svg;
};

std::optional<PastedImage> imported(const Result<PastedImage>& result)
{
    return result.ok() ? std::optional<PastedImage>(result.value()) : std::nullopt;
}

Loaded loadFile(const QString& path)
{
    if (QFileInfo(path).suffix().toLower() == QLatin1String("svg")) {
        Result<QByteArray> markup = ImageFileReader::readVectorMarkup(path);
        if (!markup)
            return {};
        return Loaded{std::nullopt, std::move(markup).value()};
    }
    return Loaded{imported(ImageFileReader::read(path)), std::nullopt};
}

// Runs on the main thread: the size dialog belongs there.
std::optional<PastedImage> importSVG(const QByteArray& markup, UserQuestions& questions)
{
    const Result<std::optional<PastedImage>> result = SVGImportService::pastedImage(markup, questions);
    return result.ok() ? result.value() : std::nullopt;
}

std::optional<PastedImage> importSVGText(const QByteArray& bytes, UserQuestions& questions)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError() || !text.contains(QLatin1String("<svg"), Qt::CaseInsensitive))
        return std::nullopt;
    return importSVG(text.toUtf8(), questions);
}

// Loads on one of the program's own threads and finishes on the context's (main) thread, once
// nothing holds back what changes a project (ProjectChangeGate): a drop while an effect runs waits
// for it, as a key does.
void loadInBackground(std::function<Loaded()> load, const std::shared_ptr<UserQuestions>& questions, QObject* context,
                      Completion completion)
{
    BackgroundTasks::run(context, std::move(load),
                         [questions, context, completion = std::move(completion)](const Loaded& loaded) {
                             ProjectChangeGate::deliver(context, [questions, completion, loaded] {
                                 if (loaded.svg)
                                     completion(importSVG(*loaded.svg, *questions));
                                 else
                                     completion(loaded.image);
                             });
                         });
}

// Later on the main thread, after the drop event has been answered: a size dialog must not
// open inside the platform's drop handling.
void finishOnMainThread(QObject* context, std::function<std::optional<PastedImage>()> work, Completion completion)
{
    ProjectChangeGate::deliverLater(context,
                                    [work = std::move(work), completion = std::move(completion)] { completion(work()); });
}

}

std::vector<DroppedItem> items(const QMimeData& data)
{
    std::vector<DroppedItem> result;
    DroppedItem inlineItem;
    for (const QString& format : data.formats()) {
        if (ImageContentTypes::isSVG(format) || ImageContentTypes::isBitmap(format))
            inlineItem.forms.emplace_back(format, data.data(format));
    }
    if (!data.hasUrls() && data.hasText())
        inlineItem.forms.emplace_back(plainTextType, data.text().toUtf8());
    if (!inlineItem.forms.empty())
        result.push_back(std::move(inlineItem));
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            continue;
        DroppedItem fileItem;
        fileItem.localFilePath = url.toLocalFile();
        fileItem.fileContentType = contentTypeOfFile(fileItem.localFilePath);
        result.push_back(std::move(fileItem));
    }
    return result;
}

bool offersAcceptedType(const QMimeData& data)
{
    for (const QString& format : data.formats()) {
        if (ImageContentTypes::isSVG(format) || ImageContentTypes::isBitmap(format))
            return true;
    }
    // SVG markup often travels as plain text (copied from an editor or a web page). Whether it
    // is SVG shows only once the text is read, after the drop; text that is not comes to nothing.
    // Text that only lists dragged addresses is left to the addresses, as items() does.
    if (!data.hasUrls() && data.hasText())
        return true;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return true;
    }
    return false;
}

std::optional<Choice> choose(const std::vector<DroppedItem>& items)
{
    for (const Kind kind : {Kind::svg, Kind::text, Kind::webp, Kind::image, Kind::fileURL}) {
        if (std::optional<Choice> choice = firstOfKind(items, kind))
            return choice;
    }
    return std::nullopt;
}

bool loadImage(const std::vector<DroppedItem>& items, std::shared_ptr<UserQuestions> questions, QObject* context,
               Completion completion)
{
    const std::optional<Choice> choice = choose(items);
    if (!choice || !completion)
        return false;
    if (!questions)
        questions = std::make_shared<UnansweredQuestions>();
    const DroppedItem& item = items[choice->itemIndex];
    if (choice->contentType.isEmpty()) {
        const QString path = item.localFilePath;
        loadInBackground([path] { return loadFile(path); }, questions, context, std::move(completion));
        return true;
    }
    const QByteArray bytes = formBytes(item, choice->contentType);
    switch (choice->kind) {
    case Kind::svg:
        finishOnMainThread(context, [bytes, questions] { return importSVG(bytes, *questions); }, std::move(completion));
        break;
    case Kind::text:
        finishOnMainThread(context, [bytes, questions] { return importSVGText(bytes, *questions); },
                           std::move(completion));
        break;
    case Kind::webp:
    case Kind::image:
    case Kind::fileURL:
        loadInBackground([bytes] { return Loaded{imported(ImageFileReader::decode(bytes)), std::nullopt}; }, questions,
                         context, std::move(completion));
        break;
    }
    return true;
}

}
