#pragma once

#include <QString>

#include <cstddef>

// libsodium, started once, and the guarded memory that secrets live in.
namespace Sodium {
// sodium_init once; throws Exception when libsodium cannot start.
void Init();
}

// Bytes in libsodium's guarded memory (sodium_malloc: locked, kept out of core
// dumps, fenced by guard pages), wiped and freed on destruction; no copy, only move.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t size);
    // A passphrase typed in a field, as UTF-8.
    static SecretBytes FromUtf8(const QString &text);

    unsigned char *Data() { return m_data; }
    const unsigned char *Data() const { return m_data; }
    size_t Size() const { return m_size; }

    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    ~SecretBytes();

    // Makes the bytes unreadable until ReadOnly/ReadWrite (sodium_mprotect_*).
    void NoAccess() const;
    void ReadOnly() const;
    void ReadWrite() const;

private:
    void release();
    unsigned char *m_data = nullptr;
    size_t m_size = 0;
};

// Reads a passphrase file as the command line takes it: the first line, UTF-8,
// without its CR/LF; "-" is standard input. Throws Exception naming the file.
SecretBytes ReadPassphraseFile(const QString &fileName);
