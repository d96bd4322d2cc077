#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading and writing whole files in tests.
namespace TestFiles {

// Creates the parent folders; false when the file could not be written whole.
bool write(const QString &path, const QByteArray &data);

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString &path);

// A file of tests/fixtures; a missing fixture ends the test program.
QByteArray fixture(const QString &name);

// For a test that runs the server's main object in its own process: writes
// velmo.cfg and conf/conf.json (PNG pages, 150 dpi) beside the executable.
bool writeServerProgramFiles();

// The file's lines as UTF-8, without the empty one after a final newline.
QStringList readLines(const QString &path);

} // namespace TestFiles
