#pragma once

#include <QString>

#include <cstddef>

// libsodium, started once, and the guarded memory that secrets live in.
namespace Sodium {
// sodium_init once; throws Exception when libsodium cannot start.
void Init();
// Makes the process non-dumpable for the rest of the run (PR_SET_DUMPABLE 0),
// as key agents do: other processes of the same user can then no longer read
// its memory through /proc/PID/mem or attach to it with ptrace, and it leaves
// no core dump. Called before the first passphrase is asked or read, never at
// start-up: a run that asks for none stays debuggable. Root is not kept out.
void KeepMemoryPrivate();
// Whether KeepMemoryPrivate is in force (prctl(PR_GET_DUMPABLE) is 0).
bool MemoryIsPrivate();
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

// Reads a passphrase file as the command line takes it: the first line,
// without its CR/LF and without a leading UTF-8 byte-order mark (which an
// editor may put there and nobody types); "-" is standard input. Throws
// Exception naming the file. byteOrderMark, when given, says whether one was
// taken away. The process is made non-dumpable before anything is read.
SecretBytes ReadPassphraseFile(const QString &fileName, bool *byteOrderMark = nullptr);

// A passphrase as text: the windows type UTF-8 and can type no NUL.
enum class PassphraseForm { Text, NotUtf8, HasNul };
PassphraseForm FormOf(const SecretBytes &passphrase);
// A new passphrase must be one the windows can type: throws Exception saying
// why when it is not valid UTF-8 or holds a NUL. (A key sealed so by an earlier
// version still opens with it.)
void RequireTypeable(const SecretBytes &passphrase);
// The same bytes with the byte-order mark put back in front: how an earlier
// version, which kept the mark, sealed a key from such a file.
SecretBytes WithByteOrderMark(const SecretBytes &passphrase);
