#pragma once

#include "models/SablecrestPlugin.h"

#include <vector>

// The six built-in plugins, in the order the library, the installed list and the Plugins
// menu show them. Ids are unique; exactly one (Ink Press) is featured.
namespace PluginCatalog {
const std::vector<SablecrestPlugin>& builtIn();
}
