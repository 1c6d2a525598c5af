#pragma once

#include <QString>

// Content types of images that the clipboard, drops and the vector import treat apart from the
// bitmap types Qt reads by itself.
namespace ImageContentTypes {

inline QString svg() { return QStringLiteral("image/svg+xml"); }
inline QString webp() { return QStringLiteral("image/webp"); }

}
