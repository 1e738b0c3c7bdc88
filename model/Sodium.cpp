#include "Sodium.h"

#include "Exception.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace Sodium {
void Init()
{
    // sodium_init is safe to call again and from several threads.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The cryptography library (libsodium) could not be started."));
}
}

SecretBytes::SecretBytes(size_t size)
{
    Sodium::Init();
    // sodium_malloc locks the pages between guard pages and, on Linux, marks
    // them MADV_DONTDUMP so that they stay out of core dumps (a test checks).
    m_data = static_cast<unsigned char *>(sodium_malloc(size ? size : 1));
    if (!m_data)
        throw std::bad_alloc();
    m_size = size;
}

SecretBytes SecretBytes::FromUtf8(const QString &text)
{
    // The UTF-8 copy is wiped as soon as it is moved into guarded memory.
    QByteArray utf8 = text.toUtf8();
    SecretBytes bytes(size_t(utf8.size()));
    if (!utf8.isEmpty())
        std::memcpy(bytes.Data(), utf8.constData(), size_t(utf8.size()));
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return bytes;
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes() { release(); }

void SecretBytes::release()
{
    // sodium_free wipes the region (and makes it writable first).
    if (m_data)
        sodium_free(m_data);
    m_data = nullptr;
    m_size = 0;
}

void SecretBytes::NoAccess() const
{
    if (m_data)
        sodium_mprotect_noaccess(m_data);
}

void SecretBytes::ReadOnly() const
{
    if (m_data)
        sodium_mprotect_readonly(m_data);
}

void SecretBytes::ReadWrite() const
{
    if (m_data)
        sodium_mprotect_readwrite(m_data);
}

SecretBytes ReadPassphraseFile(const QString &fileName)
{
    const bool standardInput = fileName == QLatin1String("-");
    const QString shown = standardInput ? QStringLiteral("standard input") : QStringLiteral("\"%1\"").arg(fileName);
    const int fd = standardInput ? STDIN_FILENO
                                 : ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot open the passphrase file %1. %2").arg(shown, qt_error_string(errno)));

    // The first line, read a byte at a time straight into guarded memory, so
    // no buffer outside it ever holds the passphrase, and nothing past the
    // line is taken from standard input.
    constexpr size_t limit = 4096;
    SecretBytes buffer(limit);
    size_t length = 0;
    int error = 0;
    for (;;) {
        unsigned char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0 || c == '\n')
            break;
        if (length == limit) {
            error = -1;
            break;
        }
        buffer.Data()[length++] = c;
    }
    if (!standardInput)
        ::close(fd);
    if (error == -1)
        throw Exception(QStringLiteral("The passphrase in %1 is too long (at most %2 bytes).").arg(shown).arg(limit));
    if (error)
        throw Exception(QStringLiteral("Cannot read the passphrase file %1. %2").arg(shown, qt_error_string(error)));
    if (length > 0 && buffer.Data()[length - 1] == '\r')
        --length;
    if (length == 0)
        throw Exception(QStringLiteral("The passphrase file %1 holds no passphrase on its first line.").arg(shown));
    SecretBytes passphrase(length);
    std::memcpy(passphrase.Data(), buffer.Data(), length);
    return passphrase;
}
