#pragma once

#include "models/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// Puts a folder of files in place of whatever has a path, so that at every moment,
// whatever fails and even if the process dies, the path holds either the old item whole
// or the new folder whole.
//
// The folder is built in a hidden sibling, ".<name>.<UUID>.tmp", every file flushed to
// disk, then exchanged with the old item in one atomic step (renameat2 with
// RENAME_EXCHANGE), after which the old item, now under the hidden name, is removed. A
// failure before the exchange removes the hidden folder and leaves the old item as it was.
// Hidden folders that a process left behind when it died are removed after the next
// successful write to the same path.
namespace ProjectPackageFolder {

struct File {
    QString relativePath; // "project.json", "QuickLook/Thumbnail.png"
    // Writes the file's content into the device, in as many writes as it likes, so that a
    // large file is never assembled in memory first. A Failure of its own (content that
    // cannot be encoded) fails the save with that description.
    std::function<Status(QIODevice&)> writeContent;

    static File withBytes(QString relativePath, QByteArray bytes);
};

// Writes the folders (relative paths, created even when empty) and the files (and the
// folders their paths name) as the folder at `destinationPath`. When that is a symbolic link,
// the package it leads to is written and the link stays.
Status writeProjectPackage(const QString& destinationPath, const QStringList& folders, const std::vector<File>& files);

// The hidden sibling name for a destination name and a UUID text, shortened to fit a file
// name when the destination name is long.
QString temporaryName(const QString& destinationName, const QString& uuidText);

// True when `candidate` is a hidden sibling that a write to `destinationName` makes.
bool isTemporaryName(const QString& destinationName, const QString& candidate);

// For tests: when set, the atomic exchange is treated as unsupported by the file system,
// so the fallback (the old item renamed aside first) is used.
void setExchangeUnsupportedForTesting(bool unsupported);

}
