#pragma once

#include <QString>

#include <optional>

// The version shown in the editor's title: the build's version, "1.0.0" when the build has none.
QString displayVersion();
// "Sablecrest v<version>", preceded by the project title and " - " when there is a title.
QString editorWindowTitle(const std::optional<QString>& projectTitle);
