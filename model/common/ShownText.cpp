#include "ShownText.h"

namespace ShownText {
namespace {
QString escape(char32_t c)
{
    const QString digits = QString::number(uint(c), 16).toUpper();
    return c <= 0xFFFF ? QStringLiteral("\\u") + digits.rightJustified(4, QLatin1Char('0'))
                       : QStringLiteral("\\U") + digits.rightJustified(8, QLatin1Char('0'));
}

QString escaped(const QString &text, bool keepLineFeeds, bool doubleBackslash)
{
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        int width = 1;
        if (unit.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            width = 2;
        }
        if (c == U'\\' && doubleBackslash)
            out += QLatin1String("\\\\");
        else if (c == U'\n' && keepLineFeeds)
            out += QLatin1Char('\n');
        else if (Hidden(c))
            out += escape(c);
        else
            out += text.mid(i, width);
        i += width - 1;
    }
    return out;
}
}

bool Hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:        // C0, DEL, C1
    case QChar::Other_Format:         // bidi marks, embeddings, overrides, isolates; ZWSP, ZWJ, BOM, tags ...
    case QChar::Other_Surrogate:      // a lone half of a pair
    case QChar::Separator_Line:       // U+2028
    case QChar::Separator_Paragraph:  // U+2029
        return true;
    default:
        break;
    }
    switch (c) {
    case 0x034F:  // combining grapheme joiner
    case 0x115F:  // Hangul fillers: letters that show nothing
    case 0x1160:
    case 0x17B4:  // Khmer inherent vowels, invisible
    case 0x17B5:
    case 0x180E:  // Mongolian vowel separator (a format character in older tables)
    case 0x3164:
    case 0xFFA0:
        return true;
    default:
        return false;
    }
}

QString Field(const QString &text) { return escaped(text, false, true); }

QString Lines(const QString &text) { return escaped(text, true, false); }
}
