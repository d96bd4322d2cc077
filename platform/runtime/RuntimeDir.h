#pragma once

#include <QString>

// The per-user directory that holds our local sockets and lock files.
// It lives in $XDG_RUNTIME_DIR; when that is unset, in kRootBase for root
// (when only root can write there) and in the temporary folder for everyone
// else. It is only used when it is a real directory owned by this user with
// mode 0700, so no other user can reach the sockets. SHEET_IPC_NAMESPACE
// gives each namespace a directory of its own.
class RuntimeDir
{
public:
    static constexpr const char *kRootBase = "/run";

    // The value of SHEET_IPC_NAMESPACE, empty when unset.
    static QString ipcNamespace();

    // `key` prefixed with the namespace ("<namespace>:<key>"), or `key` itself
    // when no namespace is set. For keys that live outside the directory.
    static QString scopedKey(const QString &key);

    // The directory, created when missing. Empty when it cannot be created or
    // when an existing one has the wrong type, owner or mode; `error` then
    // says why.
    static QString path(QString *error = nullptr);

    // A file in the directory named after a hash of `name` (any text, of any
    // length) followed by `suffix`; empty when path() fails.
    static QString entryPath(const QString &name, const QString &suffix, QString *error = nullptr);
};
