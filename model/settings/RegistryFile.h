#pragma once

#include "RegistryDocument.h"

#include <functional>

enum class RegRoot { CurrentUser = 0, LocalMachine = 1, CurrentConfig = 2 };

// The file that stores one registry root. Every change is made under a lock
// on a fresh read of the file and written durably by a rename, so that two
// programs writing at once both keep their values.
class RegistryFile
{
public:
    explicit RegistryFile(RegRoot root);

    static QString RootName(RegRoot root);
    // HKEY_CURRENT_USER under $XDG_CONFIG_HOME/brimvale/registry, the other roots
    // under /etc/brimvale/registry; BRIMVALE_REGISTRY_DIR moves all three.
    static QString FilePath(RegRoot root);

    QString RootName() const { return RootName(m_root); }

    // The stored keys. A store that cannot be read, is not a regular file or is
    // too large to be one of ours reads as empty; it is never waited for.
    RegistryDocument Read() const;

    // Whether this user may change the store: a read-only file or folder says
    // no, and so does a store that is not a regular file or is too large.
    bool Writable() const;

    // Applies change to a fresh read under the lock and writes the result when
    // change returns true. False when the store could not be written.
    bool Update(const std::function<bool(RegistryDocument &)> &change, RegistryDocument *result = nullptr);

private:
    RegRoot m_root;
    QString m_path;
};
