#include "services/io/SVGMarkupSanitizer.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SVGMarkupSanitizer {
namespace {

QStringView localName(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(u':');
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

// An element that makes the renderer load a picture from its reference, when that
// reference is anything but an embedded "data:" URL.
bool referencesOutsidePicture(const QXmlStreamReader& reader)
{
    const QStringView name = localName(reader.qualifiedName());
    if (name != u"image" && name != u"feImage")
        return false;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        if (localName(attribute.qualifiedName()) != u"href")
            continue;
        if (!attribute.value().trimmed().startsWith(u"data:", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}

std::optional<QByteArray> sanitized(const QByteArray& svg)
{
    QXmlStreamReader reader(svg);
    // Names and namespace declarations pass through exactly as written.
    reader.setNamespaceProcessing(false);

    QByteArray output;
    QXmlStreamWriter writer(&output);
    writer.writeStartDocument();
    int skippedDepth = 0;
    bool sawElement = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            sawElement = true;
            if (skippedDepth > 0 || referencesOutsidePicture(reader)) {
                ++skippedDepth;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (skippedDepth > 0)
                --skippedDepth;
            else
                writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (skippedDepth > 0)
                break;
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // Document type declarations, unresolved entity references, comments and
            // processing instructions are left out.
            break;
        }
    }
    if (reader.hasError() || !sawElement)
        return std::nullopt;
    writer.writeEndDocument();
    return output;
}

}
