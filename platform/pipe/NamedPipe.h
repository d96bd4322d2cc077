#pragma once

#include <QString>

#include <cstdint>

// The writing end of the assistant service's named pipes
// ("\\.\pipe\JV_SCAN_ServicePipe", "\\.\pipe\JV_SCAN_DuzeviduzPipe").
// A pipe is a local packet socket in the per-user runtime directory, named
// after the pipe's last component; each write is one record for the reader.
// The calls keep the outcomes of their Win32 counterparts, with the error
// code of the calling thread's last failure in lastError().
namespace NamedPipe {

// A handle of an opened pipe; 0 (never opened) and InvalidHandle are no pipe.
using Handle = std::intptr_t;
constexpr Handle InvalidHandle = -1;

constexpr int WaitForever = -1;

enum Error {
    ErrorSuccess = 0,
    ErrorFileNotFound = 2,
    ErrorInvalidHandle = 6,
    ErrorInvalidParameter = 87,
    ErrorSemTimeout = 121,
    ErrorPipeBusy = 231,
    ErrorNoData = 232,
};

// Waits until the pipe can be opened. Fails at once (ErrorFileNotFound)
// when nobody serves the pipe; while the server is busy it waits up to
// `timeoutMs` (WaitForever: without limit), then fails with ErrorSemTimeout.
bool waitNamedPipe(const QString &pipeName, int timeoutMs = WaitForever);

// Opens the pipe for writing; InvalidHandle on failure (ErrorFileNotFound,
// ErrorPipeBusy). Handles are close-on-exec.
Handle createFile(const QString &pipeName);

// Writes one record. Fails (false) with ErrorInvalidHandle for no pipe and
// ErrorNoData once the reader has gone; never raises SIGPIPE. Safe to call
// from several threads on the same handle: records do not mix.
bool writeFile(Handle pipe, const void *data, std::uint32_t size, std::uint32_t *written);

bool closeHandle(Handle pipe);

// The calling thread's code of its last failed call.
int lastError();

// Where the pipe's socket lives; empty when the runtime directory is unusable.
QString socketPath(const QString &pipeName);

}
