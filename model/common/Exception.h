#pragma once

#include <QString>
#include <exception>
#include <new>
#include <string>

// The one exception type of the program: a failure with a message for the user.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    // The text shown to the user.
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The text to show for any failure: ours carry their message, the others get
// one that says what little is known, never an empty box.
inline QString MessageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message().isEmpty() ? QStringLiteral("An unexpected error occurred.") : e.Message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("There is not enough memory to complete this operation.");
    } catch (const std::exception &e) {
        const QString what = QString::fromLocal8Bit(e.what());
        return what.isEmpty() ? QStringLiteral("An unexpected error occurred.") : what;
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}
