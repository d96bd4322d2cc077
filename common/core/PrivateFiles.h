#pragma once

#include <QString>

// Student data and settings are the user's own: files 0600, folders 0700,
// whatever the umask. A file is made private before its writer opens it (a
// writer that replaces the file keeps the mode it finds), and a file of ours
// left wider by an older run is tightened. Folders of someone else's making,
// such as an image folder the operator chose, keep their mode.
namespace PrivateFiles {

constexpr int kFileMode = 0600;
constexpr int kFolderMode = 0700;

// Gives the file mode 0600 when it is a regular file of this user; with
// `create`, a missing file is created empty first. False when it cannot.
bool restrictFile(const QString &path, bool create = false);

// Creates the folder and every missing parent with mode 0700; the ones that
// exist keep theirs. True when the folder exists afterwards.
bool makeFolder(const QString &path);

} // namespace PrivateFiles
