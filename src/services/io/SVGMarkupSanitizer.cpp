#include "services/io/SVGMarkupSanitizer.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <utility>
#include <vector>

namespace SVGMarkupSanitizer {
namespace {

QStringView localName(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(u':');
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

bool isHref(const QXmlStreamAttribute& attribute) { return localName(attribute.qualifiedName()) == u"href"; }

std::optional<QByteArray> sanitizedAt(const QByteArray& svg, int nesting);

// The href of an embedded picture as it may reach the renderer, or nothing when the element
// must go. The renderer takes anything that starts with "data" as embedded and decodes the
// Base64 after the last "base64,", guessing the format from the bytes; anything else it reads
// as a file. Rewriting the URL from the decoded bytes leaves it no other reading.
std::optional<QString> embeddedPicture(QStringView href, int nesting)
{
    const QStringView value = href.trimmed();
    if (!value.startsWith(u"data:", Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype base64 = value.lastIndexOf(u"base64,");
    if (base64 < 0)
        return std::nullopt;
    QByteArray bytes = QByteArray::fromBase64(value.mid(base64 + 7).toLatin1());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty())
        return std::nullopt;
    if (format.startsWith("svg")) {
        if (format != "svg" || nesting >= maxNestedPictures)
            return std::nullopt;
        const std::optional<QByteArray> inner = sanitizedAt(bytes, nesting + 1);
        if (!inner)
            return std::nullopt;
        return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(inner->toBase64());
    }
    return QStringLiteral("data:image/") + QString::fromLatin1(format) + QStringLiteral(";base64,")
        + QString::fromLatin1(bytes.toBase64());
}

// The elements written out, with what <use> makes the renderer copy.
class ReferenceGraph {
public:
    int add(int parent, const QXmlStreamReader& reader)
    {
        const int index = int(parents_.size());
        parents_.push_back(parent);
        const bool isUse = localName(reader.qualifiedName()) == u"use";
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (localName(attribute.qualifiedName()) == u"id") {
                ids_[attribute.value().toString()].push_back(index);
            } else if (isUse && isHref(attribute)) {
                // The renderer drops the first character ("#") and looks the rest up as an id;
                // the trimmed reading is counted too, so either way the copy is counted.
                const QStringView value = attribute.value();
                uses_.emplace_back(index, value.mid(1).toString());
                if (value.trimmed() != value)
                    uses_.emplace_back(index, value.trimmed().mid(1).toString());
            }
        }
        return index;
    }

    // Whether drawing the document copies no more than maxReferencedElements elements through
    // references, and no reference leads back into itself.
    bool withinBounds() const
    {
        const size_t count = parents_.size();
        if (count == 0)
            return true;
        // Each element depends on its children and on every element a <use> of it names.
        std::vector<std::uint32_t> start(count + 1, 0);
        std::vector<std::pair<int, int>> edges;
        edges.reserve(count + uses_.size());
        for (size_t i = 1; i < count; ++i) {
            if (parents_[i] >= 0)
                edges.emplace_back(parents_[i], int(i));
        }
        for (const auto& [element, id] : uses_) {
            const auto targets = ids_.constFind(id);
            if (targets == ids_.constEnd())
                continue;
            for (const int target : *targets)
                edges.emplace_back(element, target);
        }
        for (const auto& edge : edges)
            ++start[size_t(edge.first) + 1];
        for (size_t i = 0; i < count; ++i)
            start[i + 1] += start[i];
        std::vector<int> dependencies(edges.size());
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& edge : edges)
            dependencies[fill[size_t(edge.first)]++] = edge.second;

        // Copies drawn for each element's subtree, by an iterative depth-first walk (documents
        // nest deeper than the stack would allow), saturating just past the bound.
        const std::int64_t cap = std::int64_t(count) + maxReferencedElements + 1;
        std::vector<std::int64_t> drawn(count, 0);
        std::vector<char> state(count, 0); // 0 unvisited, 1 on the walk, 2 done
        std::vector<std::pair<int, std::uint32_t>> walk;
        for (size_t root = 0; root < count; ++root) {
            if (state[root] != 0)
                continue;
            walk.emplace_back(int(root), start[root]);
            state[root] = 1;
            while (!walk.empty()) {
                auto& [element, next] = walk.back();
                if (next < start[size_t(element) + 1]) {
                    const int dependency = dependencies[next++];
                    if (state[size_t(dependency)] == 1)
                        return false; // a reference back into its own ancestry
                    if (state[size_t(dependency)] == 0) {
                        state[size_t(dependency)] = 1;
                        walk.emplace_back(dependency, start[size_t(dependency)]);
                    }
                    continue;
                }
                std::int64_t total = 1;
                for (std::uint32_t d = start[size_t(element)]; d < start[size_t(element) + 1]; ++d)
                    total = std::min(cap, total + drawn[size_t(dependencies[d])]);
                drawn[size_t(element)] = total;
                state[size_t(element)] = 2;
                walk.pop_back();
            }
        }
        std::int64_t all = 0;
        for (size_t i = 0; i < count; ++i) {
            if (parents_[i] < 0)
                all = std::min(cap, all + drawn[i]);
        }
        return all - std::int64_t(count) <= maxReferencedElements;
    }

private:
    std::vector<int> parents_;
    QHash<QString, std::vector<int>> ids_;
    std::vector<std::pair<int, QString>> uses_;
};

std::optional<QByteArray> sanitizedAt(const QByteArray& svg, int nesting)
{
    QXmlStreamReader reader(svg);
    // Names and namespace declarations pass through exactly as written.
    reader.setNamespaceProcessing(false);

    QByteArray output;
    QXmlStreamWriter writer(&output);
    writer.writeStartDocument();
    ReferenceGraph graph;
    std::vector<int> open; // graph indices of the written elements now open
    int skippedDepth = 0;
    bool sawElement = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            sawElement = true;
            if (skippedDepth > 0) {
                ++skippedDepth;
                break;
            }
            // An element that makes the renderer load a picture keeps only an embedded one.
            const QStringView name = localName(reader.qualifiedName());
            const bool picture = name == u"image" || name == u"feImage";
            std::vector<std::pair<QString, QString>> attributes;
            bool keep = true;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                QString value = attribute.value().toString();
                if (picture && isHref(attribute)) {
                    const std::optional<QString> embedded = embeddedPicture(attribute.value(), nesting);
                    if (!embedded) {
                        keep = false;
                        break;
                    }
                    value = *embedded;
                }
                attributes.emplace_back(attribute.qualifiedName().toString(), std::move(value));
            }
            if (!keep) {
                ++skippedDepth;
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& [attributeName, value] : attributes)
                writer.writeAttribute(attributeName, value);
            open.push_back(graph.add(open.empty() ? -1 : open.back(), reader));
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skippedDepth > 0) {
                --skippedDepth;
            } else {
                writer.writeEndElement();
                open.pop_back();
            }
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
    if (reader.hasError() || !sawElement || !graph.withinBounds())
        return std::nullopt;
    writer.writeEndDocument();
    return output;
}

}

std::optional<QByteArray> sanitized(const QByteArray& svg) { return sanitizedAt(svg, 0); }

}
