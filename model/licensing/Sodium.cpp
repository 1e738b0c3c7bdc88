#include "Sodium.h"

#include "Exception.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/prctl.h>
#include <unistd.h>

namespace Sodium {
void Init()
{
    // sodium_init is safe to call again and from several threads.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The cryptography library (libsodium) could not be started."));
}

void KeepMemoryPrivate()
{
    // Once set it stays for the rest of the run: a passphrase lives in a
    // dialog's memory before a key is unlocked and after it is locked again.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool MemoryIsPrivate() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }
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

SecretBytes ReadPassphraseFile(const QString &fileName, bool *byteOrderMark)
{
    Sodium::KeepMemoryPrivate();
    if (byteOrderMark)
        *byteOrderMark = false;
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
    size_t start = 0;
    if (length >= 3 && std::memcmp(buffer.Data(), "\xEF\xBB\xBF", 3) == 0) {
        start = 3;
        if (byteOrderMark)
            *byteOrderMark = true;
    }
    if (length == start)
        throw Exception(QStringLiteral("The passphrase file %1 holds no passphrase on its first line.").arg(shown));
    SecretBytes passphrase(length - start);
    std::memcpy(passphrase.Data(), buffer.Data() + start, length - start);
    return passphrase;
}

PassphraseForm FormOf(const SecretBytes &passphrase)
{
    // Checked in place: the bytes never leave guarded memory.
    const unsigned char *b = passphrase.Data();
    const size_t size = passphrase.Size();
    bool nul = false;
    for (size_t i = 0; i < size;) {
        const unsigned lead = b[i];
        size_t length = 0;
        char32_t code = 0, least = 0;
        if (lead < 0x80)
            length = 1, code = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, least = 0x10000;
        if (length == 0 || i + length > size)
            return PassphraseForm::NotUtf8;
        for (size_t k = 1; k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                return PassphraseForm::NotUtf8;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return PassphraseForm::NotUtf8;
        nul = nul || code == 0;
        i += length;
    }
    return nul ? PassphraseForm::HasNul : PassphraseForm::Text;
}

void RequireTypeable(const SecretBytes &passphrase)
{
    switch (FormOf(passphrase)) {
    case PassphraseForm::Text:
        return;
    case PassphraseForm::NotUtf8:
        throw Exception(QStringLiteral("The new passphrase is not valid UTF-8 text: the windows type UTF-8 and could "
                                       "never open the key. Save the passphrase file as UTF-8."));
    case PassphraseForm::HasNul:
        throw Exception(QStringLiteral("The new passphrase holds a NUL character, which no window can type."));
    }
}

SecretBytes WithByteOrderMark(const SecretBytes &passphrase)
{
    SecretBytes marked(passphrase.Size() + 3);
    std::memcpy(marked.Data(), "\xEF\xBB\xBF", 3);
    if (passphrase.Size())
        std::memcpy(marked.Data() + 3, passphrase.Data(), passphrase.Size());
    return marked;
}
