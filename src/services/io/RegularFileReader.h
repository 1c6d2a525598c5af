#pragma once

#include "models/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

// Opens files that come from outside (a project, an image, the recovery file, the settings
// file) so that no file can stall or exhaust the program: only regular files are opened (a
// named pipe or a device would block the open or never end), and a file past the size its
// reader can use is refused before a byte of it is read. Failures carry a description a user
// can read, naming the file.
namespace RegularFileReader {

struct Options {
    // A symbolic link is followed to the file it names; refused when false.
    bool followLinks = true;
    // Spare bytes kept behind the contents (zeroed, outside size()), for parsers that scan
    // ahead in whole blocks.
    qsizetype spareCapacity = 0;
};

// The open file, ready for reading, when the path names a regular file of at most maxSize bytes.
Result<std::unique_ptr<QFile>> open(const QString& path, qint64 maxSize, Options options = {});

// The whole contents of such a file, read into one buffer. Running out of memory is a failure
// like any other.
Result<QByteArray> read(const QString& path, qint64 maxSize, Options options = {});

// "1.5 GB": sizes in refusals.
QString sizeText(qint64 bytes);

// For tests: runs as a file is about to be opened, on the thread opening it, with its path. An
// empty function removes it.
void setBeforeOpeningForTesting(std::function<void(const QString& path)> hook);

}
