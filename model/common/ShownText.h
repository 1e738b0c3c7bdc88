#pragma once

#include <QString>

// Text from a file (a licence, a request, the history, a project) shown to
// someone: on a terminal or in a window, it must read as what it is and must
// not move, hide or reorder what is shown beside it. The characters that can
// (control characters, C0, DEL and C1; bidirectional overrides, embeddings,
// isolates and marks; zero-width and other invisible format characters; line
// and paragraph separators; lone surrogates) are written as \uXXXX, or
// \U00XXXXXX beyond the first plane.
namespace ShownText {
// Whether the code point is one that ShownText writes escaped.
bool Hidden(char32_t codePoint);

// One field: every hidden character escaped, line ends too, and a backslash
// doubled, so that "\u202E" in a name reads apart from an escaped override.
QString Field(const QString &text);

// A whole message that may span lines: hidden characters escaped except the
// line feed; backslashes are left as they are, so a message whose fields went
// through Field() comes out unchanged.
QString Lines(const QString &text);
}
