#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file-system steps of the plugin library, kept apart so that each one's safety rules
// are in one place: private folders and files, atomic writes, and nothing followed through
// a symbolic link that stands where a plugin folder or manifest should be. Each answers
// nothing on success or the system's description of what went wrong.
namespace PluginFolderFiles {

// A name that can only ever mean one entry directly inside the plugins folder: not empty, no
// "/" or NUL, not "." or "..", and not hidden (hidden entries are never read back).
bool isPlainName(const QString& name);

// Creates the folder and any missing parents, each private to the user (0700). A symbolic
// link at the folder itself is removed first, so the folder is always a real one.
std::optional<QString> makePrivateFolder(const QString& path);

// Replaces the file with the bytes in one step: a private (0600) sibling temporary file is
// written, flushed to disk and renamed over it. A symbolic link at the path is replaced,
// never written through.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// The contents of a regular file of at most maxSize bytes; nothing for anything else
// (missing, a link, a folder, a device, too large, unreadable).
std::optional<QByteArray> readSmallRegularFile(const QString& path, qint64 maxSize);

// Removes whatever is at the path: a folder with everything in it, a file, or a symbolic link
// (the link itself, never what it points to). Nothing there is not an error.
std::optional<QString> removeItem(const QString& path);

// The names of the real folders (not links) directly inside the folder, hidden ones skipped;
// nothing when the folder cannot be listed.
std::optional<QStringList> listFolders(const QString& path);

}
