#pragma once

#include "models/Result.h"
#include "models/SablecrestPlugin.h"

#include <QByteArray>

// The manifest form of a plugin record: one JSON object with exactly the eleven field names
// as keys, written sorted and pretty-printed. Reading requires all eleven with their JSON
// types (strings, and a boolean "isFeatured") and enumeration strings that match a case
// exactly; there are no defaults. Keys beyond the eleven are ignored.
namespace SablecrestPluginJson {

Result<QByteArray> encode(const SablecrestPlugin& plugin);
Result<SablecrestPlugin> decode(const QByteArray& bytes);

}
