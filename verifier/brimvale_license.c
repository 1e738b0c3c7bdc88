/*
 * Brimvale licence verifier: the check, in C99 over libsodium.
 *
 * Copyright 2026 Brimvale
 *
 * Permission is hereby granted, free of charge, to any person obtaining a copy
 * of this software and associated documentation files (the "Software"), to deal
 * in the Software without restriction, including without limitation the rights
 * to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 * copies of the Software, and to permit persons to whom the Software is
 * furnished to do so, subject to the following conditions:
 *
 * The above copyright notice and this permission notice shall be included in
 * all copies or substantial portions of the Software.
 *
 * THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 * IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 * FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 * AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 * LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 * OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 * SOFTWARE.
 */
#include "brimvale_license.h"

#include <sodium.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Nesting deeper than this is damaged: keeps the recursion of the JSON reader bounded. */
#define MAX_DEPTH 32
#define MAX_SEATS 2147483647L
#define MAX_FEATURE_CHARS 64
#define MAX_MACHINE_CHARS 256
#define SIGNATURE_BYTES 64

static const char BEGIN_LICENSE[] = "-----BEGIN BRIMVALE LICENSE-----";
static const char BEGIN_SIGNATURE[] = "-----BEGIN BRIMVALE SIGNATURE-----";
static const char END_LICENSE[] = "-----END BRIMVALE LICENSE-----";

/* ---- base64 (RFC 4648 section 4), fed one character at a time ---------- */

/* Accepts exactly the canonical encoding: padding only at the end, a length
 * that is a multiple of four, and unused bits zero. */
typedef struct {
    unsigned char *out;
    size_t cap, len, chars;
    unsigned acc;
    int bits, pad, bad;
} b64_decoder;

static int b64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

static void b64_feed(b64_decoder *d, unsigned char c)
{
    int v;
    if (d->bad) return;
    d->chars++;
    if (c == '=') {
        if (++d->pad > 2) d->bad = 1;
        return;
    }
    v = b64_value(c);
    if (d->pad || v < 0) {
        d->bad = 1;
        return;
    }
    d->acc = (d->acc << 6) | (unsigned)v;
    d->bits += 6;
    if (d->bits >= 8) {
        d->bits -= 8;
        if (d->len >= d->cap) {
            d->bad = 1;
            return;
        }
        d->out[d->len++] = (unsigned char)(d->acc >> d->bits);
        d->acc &= (1u << d->bits) - 1u;
    }
}

static int b64_complete(const b64_decoder *d)
{
    if (d->bad || d->chars == 0 || d->chars % 4 != 0 || d->acc != 0) return 0;
    return d->bits == (d->pad == 0 ? 0 : d->pad == 1 ? 2 : 4);
}

/* ---- lines ------------------------------------------------------------- */

/* The next line of [*cur, end), without its LF, one CR right before that LF,
 * and trailing blanks. A CR anywhere else stays in the line (and so makes it
 * neither a marker nor base64). Returns 0 when there is none. */
static int next_line(const char **cur, const char *end, const char **line, size_t *length)
{
    const char *s = *cur, *nl, *e;
    if (s >= end) return 0;
    nl = memchr(s, '\n', (size_t)(end - s));
    e = nl ? nl : end;
    *cur = nl ? nl + 1 : end;
    if (nl && e > s && e[-1] == '\r') e--;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t')) e--;
    *line = s;
    *length = (size_t)(e - s);
    return 1;
}

static int line_is(const char *line, size_t length, const char *marker)
{
    return length == strlen(marker) && memcmp(line, marker, length) == 0;
}

/* The envelope: payload and signature decoded, or 0 (and *fault) when the text is not a licence file. */
static int read_envelope(const char *text, size_t length, b64_decoder *payload, b64_decoder *signature,
                         const char **fault)
{
    const char *cur = text, *end = text + length, *line;
    size_t n, i;
    int state = 0; /* 0 before the first marker, 1 payload, 2 signature, 3 after the end */
    while (next_line(&cur, end, &line, &n)) {
        if (n == 0) continue;
        switch (state) {
        case 0:
            if (!line_is(line, n, BEGIN_LICENSE)) {
                *fault = "its first line that is not blank is not \"-----BEGIN BRIMVALE LICENSE-----\"";
                return 0;
            }
            state = 1;
            break;
        case 1:
        case 2:
            if (state == 1 && line_is(line, n, BEGIN_SIGNATURE)) {
                state = 2;
            } else if (state == 2 && line_is(line, n, END_LICENSE)) {
                state = 3;
            } else {
                b64_decoder *d = state == 1 ? payload : signature;
                for (i = 0; i < n; ++i) b64_feed(d, (unsigned char)line[i]);
                if (d->bad) {
                    *fault = state == 1 ? "a line of the license block is not base64 (or a marker is misplaced)"
                                        : "a line of the signature block is not base64 (or a marker is misplaced)";
                    return 0;
                }
            }
            break;
        default:
            *fault = "text follows \"-----END BRIMVALE LICENSE-----\"";
            return 0;
        }
    }
    if (state != 3)
        *fault = state == 0 ? "it has no \"-----BEGIN BRIMVALE LICENSE-----\" line"
                 : state == 1 ? "it has no \"-----BEGIN BRIMVALE SIGNATURE-----\" line"
                              : "it has no \"-----END BRIMVALE LICENSE-----\" line";
    else if (!b64_complete(payload))
        *fault = "the license block is not whole, canonical base64";
    else if (!b64_complete(signature))
        *fault = "the signature is not whole, canonical base64";
    else if (signature->len != SIGNATURE_BYTES)
        *fault = "the signature is not 64 bytes long";
    else
        return 1;
    return 0;
}

/* ---- JSON (RFC 8259), strict and bounded ------------------------------- */

typedef struct {
    const unsigned char *p, *end;
    char *arena; /* decoded strings, each NUL-terminated; never larger than the payload */
    size_t used, cap;
    char *names; /* the member names of the objects being read, innermost last: a stack */
    size_t names_used, names_cap;
    const char *fault; /* why the payload is damaged: the innermost reason found */
} json_reader;

static int fail(json_reader *j, const char *why)
{
    if (j->fault == NULL) j->fault = why;
    return 0;
}

static const char STRING_FAULT[] = "a string is not well-formed JSON (a raw control character, \\u0000, a lone "
                                   "surrogate, a bad escape or bad UTF-8)";
static const char DEPTH_FAULT[] = "the license data is nested deeper than 32 levels";
static const char REPEATED_FAULT[] = "an object has a member name twice";

static void skip_ws(json_reader *j)
{
    while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' || *j->p == '\n' || *j->p == '\r')) j->p++;
}

static int peek(json_reader *j, unsigned char c)
{
    return j->p < j->end && *j->p == c;
}

static int expect(json_reader *j, unsigned char c)
{
    skip_ws(j);
    if (!peek(j, c)) return 0;
    j->p++;
    skip_ws(j);
    return 1;
}

/* Appends to the string being decoded at arena[used]; always leaves room for its NUL. */
static int put(json_reader *j, size_t *n, unsigned char c)
{
    if (j->used + *n + 1 >= j->cap) return 0;
    j->arena[j->used + (*n)++] = (char)c;
    return 1;
}

static int put_utf8(json_reader *j, size_t *n, unsigned long cp)
{
    if (cp < 0x80) return put(j, n, (unsigned char)cp);
    if (cp < 0x800)
        return put(j, n, (unsigned char)(0xC0 | (cp >> 6))) && put(j, n, (unsigned char)(0x80 | (cp & 0x3F)));
    if (cp < 0x10000)
        return put(j, n, (unsigned char)(0xE0 | (cp >> 12))) && put(j, n, (unsigned char)(0x80 | ((cp >> 6) & 0x3F))) &&
               put(j, n, (unsigned char)(0x80 | (cp & 0x3F)));
    return put(j, n, (unsigned char)(0xF0 | (cp >> 18))) && put(j, n, (unsigned char)(0x80 | ((cp >> 12) & 0x3F))) &&
           put(j, n, (unsigned char)(0x80 | ((cp >> 6) & 0x3F))) && put(j, n, (unsigned char)(0x80 | (cp & 0x3F)));
}

static int hex4(const json_reader *j, const unsigned char *p, unsigned long *value)
{
    int i;
    *value = 0;
    if (j->end - p < 4) return 0;
    for (i = 0; i < 4; ++i) {
        unsigned char c = p[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return 0;
        *value = (*value << 4) | (unsigned long)v;
    }
    return 1;
}

/* Length of the well-formed UTF-8 sequence at p (Unicode table 3-7: no
 * overlong forms, no surrogates, nothing above U+10FFFF), or 0. */
static size_t utf8_sequence(const unsigned char *p, const unsigned char *end)
{
    size_t avail = (size_t)(end - p), k, i;
    unsigned char lo = 0x80, hi = 0xBF, c = p[0];
    if (c >= 0xC2 && c <= 0xDF) k = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        k = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        k = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (avail < k || p[1] < lo || p[1] > hi) return 0;
    for (i = 2; i < k; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return k;
}

/* Reads a string at p, decoded into the arena after what it holds and
 * NUL-terminated, but not kept there: commit() keeps it. */
static int read_string(json_reader *j, const char **out, size_t *length)
{
    size_t n = 0, k;
    if (!peek(j, '"')) return 0;
    j->p++;
    for (;;) {
        unsigned char c;
        if (j->p >= j->end) return fail(j, STRING_FAULT);
        c = *j->p;
        if (c == '"') {
            j->p++;
            break;
        }
        if (c < 0x20) return fail(j, STRING_FAULT);
        if (c == '\\') {
            unsigned long cp, low;
            if (j->end - j->p < 2) return fail(j, STRING_FAULT);
            c = j->p[1];
            j->p += 2;
            switch (c) {
            case '"': case '\\': case '/': break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u':
                /* No NUL and no lone surrogate, in any string: other readers
                 * cut strings at a NUL or cannot hold a lone surrogate. */
                if (!hex4(j, j->p, &cp) || cp == 0) return fail(j, STRING_FAULT);
                j->p += 4;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(j, STRING_FAULT);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (j->end - j->p < 6 || j->p[0] != '\\' || j->p[1] != 'u' || !hex4(j, j->p + 2, &low) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return fail(j, STRING_FAULT);
                    j->p += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (!put_utf8(j, &n, cp)) return 0;
                continue;
            default:
                return fail(j, STRING_FAULT);
            }
            if (!put(j, &n, c)) return 0;
            continue;
        }
        if (c < 0x80) {
            if (!put(j, &n, c)) return 0;
            j->p++;
            continue;
        }
        k = utf8_sequence(j->p, j->end);
        if (k == 0) return fail(j, STRING_FAULT);
        while (k--) {
            if (!put(j, &n, *j->p)) return 0;
            j->p++;
        }
    }
    j->arena[j->used + n] = '\0';
    *out = j->arena + j->used;
    *length = n;
    return 1;
}

static void commit(json_reader *j, size_t length)
{
    j->used += length + 1;
}

/* A string member's value, kept (it holds no NUL: read_string refuses one). */
static int read_kept_string(json_reader *j, const char **out)
{
    size_t n;
    if (!read_string(j, out, &n)) return 0;
    commit(j, n);
    return 1;
}

/* A member name of the object whose names start at names[base]: 0 when the
 * object has it already. Every reader must take the same value for a name,
 * and with a name twice they could not (the first? the last?). */
static int add_name(json_reader *j, size_t base, const char *name, size_t n)
{
    size_t at = base;
    while (at < j->names_used) {
        size_t k = strlen(j->names + at);
        if (k == n && memcmp(j->names + at, name, n) == 0) return fail(j, REPEATED_FAULT);
        at += k + 1;
    }
    if (j->names_used + n + 1 > j->names_cap) return 0;
    memcpy(j->names + j->names_used, name, n + 1);
    j->names_used += n + 1;
    return 1;
}

static int read_literal(json_reader *j, const char *word)
{
    size_t n = strlen(word);
    if ((size_t)(j->end - j->p) < n || memcmp(j->p, word, n) != 0) return 0;
    j->p += n;
    return 1;
}

/* A number; *integer is set to its value when it has neither fraction nor
 * exponent and fits in a long (else *is_integer is 0). */
static int read_number(json_reader *j, int *is_integer, long *integer)
{
    int negative = 0, fits = 1;
    long value = 0;
    if (peek(j, '-')) {
        negative = 1;
        j->p++;
    }
    if (j->p >= j->end || *j->p < '0' || *j->p > '9') return 0;
    if (*j->p == '0') {
        j->p++;
    } else {
        while (j->p < j->end && *j->p >= '0' && *j->p <= '9') {
            int digit = *j->p - '0';
            if (fits && value > (MAX_SEATS - digit) / 10) fits = 0; /* above every member's range */
            if (fits) value = value * 10 + digit;
            j->p++;
        }
    }
    *is_integer = fits;
    if (peek(j, '.')) {
        j->p++;
        *is_integer = 0;
        if (j->p >= j->end || *j->p < '0' || *j->p > '9') return 0;
        while (j->p < j->end && *j->p >= '0' && *j->p <= '9') j->p++;
    }
    if (peek(j, 'e') || peek(j, 'E')) {
        j->p++;
        *is_integer = 0;
        if (peek(j, '+') || peek(j, '-')) j->p++;
        if (j->p >= j->end || *j->p < '0' || *j->p > '9') return 0;
        while (j->p < j->end && *j->p >= '0' && *j->p <= '9') j->p++;
    }
    *integer = negative ? -value : value;
    return 1;
}

/* Reads and drops any value (a member this reader does not know). depth is
 * the nesting level the value sits at; the top object is level 1. */
static int skip_value(json_reader *j, int depth)
{
    const char *s;
    size_t n;
    int is_integer;
    long integer;
    unsigned char close;
    size_t base;
    if (j->p >= j->end) return 0;
    switch (*j->p) {
    case '"': return read_string(j, &s, &n);
    case 't': return read_literal(j, "true");
    case 'f': return read_literal(j, "false");
    case 'n': return read_literal(j, "null");
    case '{':
    case '[':
        if (depth > MAX_DEPTH) return fail(j, DEPTH_FAULT);
        close = *j->p == '{' ? '}' : ']';
        base = j->names_used;
        j->p++;
        skip_ws(j);
        if (peek(j, close)) {
            j->p++;
            return 1;
        }
        for (;;) {
            if (close == '}' && !(read_string(j, &s, &n) && add_name(j, base, s, n) && expect(j, ':'))) return 0;
            if (!skip_value(j, depth + 1)) return 0;
            skip_ws(j);
            if (peek(j, close)) {
                j->p++;
                j->names_used = base;
                return 1;
            }
            if (!expect(j, ',')) return 0;
        }
    default:
        return read_number(j, &is_integer, &integer);
    }
}

/* Walks an object's members: each known one (by names) goes to read_member
 * once, others are skipped. Every known member must be there; no name may be
 * there twice. faults[i] says what is wrong when member i is missing or wrong. */
typedef int (*member_reader)(json_reader *j, int index, void *target, int depth);

static int read_object(json_reader *j, const char *const *names, const char *const *faults, int count,
                       member_reader read_member, void *target, int depth)
{
    unsigned long seen = 0;
    size_t base = j->names_used;
    int index;
    if (depth > MAX_DEPTH) return fail(j, DEPTH_FAULT);
    if (!peek(j, '{')) return 0;
    j->p++;
    skip_ws(j);
    if (!peek(j, '}')) {
        for (;;) {
            const char *key;
            size_t n;
            if (!read_string(j, &key, &n) || !add_name(j, base, key, n) || !expect(j, ':')) return 0;
            for (index = 0; index < count; ++index)
                if (strlen(names[index]) == n && memcmp(names[index], key, n) == 0) break;
            if (index < count) {
                seen |= 1ul << index;
                if (!read_member(j, index, target, depth + 1)) return fail(j, faults[index]);
            } else if (!skip_value(j, depth + 1)) {
                return 0;
            }
            skip_ws(j);
            if (peek(j, '}')) break;
            if (!expect(j, ',')) return 0;
        }
    }
    j->p++;
    j->names_used = base;
    for (index = 0; index < count; ++index)
        if (!(seen & (1ul << index))) return fail(j, faults[index]);
    return 1;
}

/* ---- forms -------------------------------------------------------------- */

static int all_of(const char *s, size_t n, const char *allowed)
{
    size_t i;
    for (i = 0; i < n; ++i)
        if (s[i] == '\0' || !strchr(allowed, s[i])) return 0;
    return 1;
}

static int is_digits(const char *s, size_t n)
{
    return all_of(s, n, "0123456789");
}

static int number_at(const char *s, size_t n)
{
    int v = 0;
    size_t i;
    for (i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

/* Days from 1970-01-01 to a date of the proleptic Gregorian calendar. */
static int64_t days_from_civil(int64_t y, int m, int d)
{
    int64_t era, yoe, doy, doe;
    y -= m <= 2;
    era = (y >= 0 ? y : y - 399) / 400;
    yoe = y - era * 400;
    doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* YYYY-MM-DD, a real day of years 1 to 9999. */
static int read_date_text(const char *s, size_t n, int64_t *days)
{
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y, m, d, leap;
    if (n < 10 || !is_digits(s, 4) || s[4] != '-' || !is_digits(s + 5, 2) || s[7] != '-' || !is_digits(s + 8, 2))
        return 0;
    y = number_at(s, 4);
    m = number_at(s + 5, 2);
    d = number_at(s + 8, 2);
    leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > month_days[m - 1] + (m == 2 && leap)) return 0;
    *days = days_from_civil(y, m, d);
    return 1;
}

/* An RFC 3339 time: YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM), upper-case T
 * and Z, hours 00-23, seconds 00-59 (no leap second), a fraction of 1 to 9 digits. */
static int is_rfc3339(const char *s, size_t n)
{
    int64_t days;
    size_t i = 19;
    if (n < 20 || !read_date_text(s, 10, &days) || s[10] != 'T' || !is_digits(s + 11, 2) ||
        s[13] != ':' || !is_digits(s + 14, 2) || s[16] != ':' || !is_digits(s + 17, 2) || number_at(s + 11, 2) > 23 ||
        number_at(s + 14, 2) > 59 || number_at(s + 17, 2) > 59)
        return 0;
    if (s[i] == '.') {
        size_t start = ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++;
        if (i == start || i - start > 9) return 0;
    }
    if (i + 1 == n && s[i] == 'Z') return 1;
    return i + 6 == n && (s[i] == '+' || s[i] == '-') && is_digits(s + i + 1, 2) && s[i + 3] == ':' &&
           is_digits(s + i + 4, 2) && number_at(s + i + 1, 2) <= 23 && number_at(s + i + 4, 2) <= 59;
}

static int is_uuid(const char *s, size_t n, const char *hex)
{
    static const size_t dashes[] = {8, 13, 18, 23};
    size_t i, k = 0;
    if (n != 36) return 0;
    for (i = 0; i < n; ++i) {
        if (k < 4 && i == dashes[k]) {
            if (s[i] != '-') return 0;
            k++;
        } else if (s[i] == '\0' || !strchr(hex, s[i])) {
            return 0;
        }
    }
    return 1;
}

static const char LOWER_HEX[] = "0123456789abcdef";
static const char WORD_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";

/* ---- the payload's members ---------------------------------------------- */

typedef struct {
    brimvale_license_info info;
    int64_t starts_day, expires_day;
} payload_t;

static const char *const PRODUCT_MEMBERS[] = {"name", "description", "serial"};
static const char *const PRODUCT_FAULTS[] = {"\"product.name\" is missing or not a string",
                                             "\"product.description\" is missing or not a string",
                                             "\"product.serial\" is missing or not a string"};

static int read_product_member(json_reader *j, int index, void *target, int depth)
{
    brimvale_license_info *info = &((payload_t *)target)->info;
    const char **slots[] = {&info->product_name, &info->product_description, &info->product_serial};
    (void)depth;
    return read_kept_string(j, slots[index]);
}

static const char *const LICENSEE_MEMBERS[] = {"company", "user", "address", "phone", "email"};
static const char *const LICENSEE_FAULTS[] = {"\"licensee.company\" is missing or not a string",
                                              "\"licensee.user\" is missing or not a string",
                                              "\"licensee.address\" is missing or not an array of three strings",
                                              "\"licensee.phone\" is missing or not a string",
                                              "\"licensee.email\" is missing or not a string"};

static int read_licensee_member(json_reader *j, int index, void *target, int depth)
{
    brimvale_license_info *info = &((payload_t *)target)->info;
    int i;
    (void)depth;
    switch (index) {
    case 0: return read_kept_string(j, &info->company);
    case 1: return read_kept_string(j, &info->user);
    case 3: return read_kept_string(j, &info->phone);
    case 4: return read_kept_string(j, &info->email);
    default: /* address: exactly three strings */
        if (depth > MAX_DEPTH) return fail(j, DEPTH_FAULT);
        if (!peek(j, '[')) return 0;
        j->p++;
        for (i = 0; i < 3; ++i) {
            skip_ws(j);
            if (!read_kept_string(j, &info->address[i])) return 0;
            if (!expect(j, i < 2 ? ',' : ']')) return 0;
        }
        return 1;
    }
}

/* The feature words, each once, joined by commas in the arena. */
static int read_features(json_reader *j, brimvale_license_info *info, int depth)
{
    size_t start = j->used;
    if (depth > MAX_DEPTH) return fail(j, DEPTH_FAULT);
    if (!peek(j, '[')) return 0;
    j->p++;
    skip_ws(j);
    if (!peek(j, ']')) {
        for (;;) {
            const char *word;
            size_t n;
            const char *other = j->arena + start;
            if (!read_string(j, &word, &n) || n < 1 || n > MAX_FEATURE_CHARS || !all_of(word, n, WORD_CHARS)) return 0;
            while (other < word) { /* the words before, each followed by a comma */
                size_t k = (size_t)((const char *)memchr(other, ',', (size_t)(word - other)) - other);
                if (k == n && memcmp(other, word, n) == 0) return 0;
                other += k + 1;
            }
            j->arena[j->used + n] = ',';
            commit(j, n);
            info->feature_count++;
            skip_ws(j);
            if (peek(j, ']')) break;
            if (!expect(j, ',')) return 0;
        }
        j->used--; /* the last comma becomes the NUL */
    } else if (j->used + 1 >= j->cap) {
        return 0;
    }
    j->p++;
    j->arena[j->used++] = '\0';
    info->features = j->arena + start;
    return 1;
}

enum {
    M_FORMAT, M_VERSION, M_LICENSE_ID, M_KEY_ID, M_ISSUED, M_STARTS, M_EXPIRES,
    M_PRODUCT, M_LICENSEE, M_FEATURES, M_SEATS, M_MACHINE, M_PROJECT_ID, M_COUNT
};
static const char *const TOP_MEMBERS[M_COUNT] = {"format", "version", "license_id", "key_id", "issued",
                                                 "starts", "expires", "product", "licensee", "features",
                                                 "seats", "machine", "project_id"};
static const char *const TOP_FAULTS[M_COUNT] = {
    "\"format\" is missing or not \"Brimvale License\"",
    "\"version\" is missing or not 1",
    "\"license_id\" is missing or not a lower-case UUID",
    "\"key_id\" is missing or not 16 lower-case hexadecimal digits",
    "\"issued\" is missing or not an RFC 3339 time",
    "\"starts\" is missing or not a date (YYYY-MM-DD)",
    "\"expires\" is missing or neither a date (YYYY-MM-DD) nor null",
    "\"product\" is missing or not an object",
    "\"licensee\" is missing or not an object",
    "\"features\" is missing or not an array of distinct feature words",
    "\"seats\" is missing or not a whole number from 1 to 2147483647",
    "\"machine\" is missing or neither a machine fingerprint nor null",
    "\"project_id\" is missing or not a lower-case UUID"};

static int read_top_member(json_reader *j, int index, void *target, int depth)
{
    payload_t *payload = (payload_t *)target;
    brimvale_license_info *info = &payload->info;
    const char *s = NULL;
    size_t n;
    int is_integer;
    long integer;
    switch (index) {
    case M_VERSION:
    case M_SEATS:
        if (!read_number(j, &is_integer, &integer) || !is_integer) return 0;
        if (index == M_VERSION) return integer == 1; /* a later version is not ours to read */
        info->seats = integer;
        return integer >= 1;
    case M_PRODUCT:
        return read_object(j, PRODUCT_MEMBERS, PRODUCT_FAULTS, 3, read_product_member, payload, depth);
    case M_LICENSEE:
        return read_object(j, LICENSEE_MEMBERS, LICENSEE_FAULTS, 5, read_licensee_member, payload, depth);
    case M_FEATURES:
        return read_features(j, info, depth);
    case M_EXPIRES:
    case M_MACHINE:
        if (peek(j, 'n')) return read_literal(j, "null");
        break;
    default:
        break;
    }
    if (!read_kept_string(j, &s)) return 0;
    n = strlen(s);
    switch (index) {
    case M_FORMAT: return strcmp(s, "Brimvale License") == 0;
    case M_LICENSE_ID: info->license_id = s; return is_uuid(s, n, LOWER_HEX);
    case M_PROJECT_ID: info->project_id = s; return is_uuid(s, n, LOWER_HEX);
    case M_KEY_ID: info->key_id = s; return n == 16 && all_of(s, n, LOWER_HEX);
    case M_ISSUED: info->issued = s; return is_rfc3339(s, n);
    case M_STARTS: info->starts = s; return n == 10 && read_date_text(s, n, &payload->starts_day);
    case M_EXPIRES: info->expires = s; return n == 10 && read_date_text(s, n, &payload->expires_day);
    default: /* M_MACHINE: printable ASCII without blanks */
        info->machine = s;
        if (n < 1 || n > MAX_MACHINE_CHARS) return 0;
        for (; *s; ++s)
            if (*s < 0x21 || *s > 0x7E) return 0;
        return 1;
    }
}

static int read_payload(json_reader *j, payload_t *payload)
{
    brimvale_license_info *info = &payload->info;
    skip_ws(j);
    if (!peek(j, '{')) return fail(j, "the license data is not a JSON object");
    if (!read_object(j, TOP_MEMBERS, TOP_FAULTS, M_COUNT, read_top_member, payload, 1))
        return fail(j, "the license data is not JSON as the format allows it");
    skip_ws(j);
    if (j->p != j->end) return fail(j, "text follows the license data's JSON object");
    if (info->expires && payload->starts_day > payload->expires_day) return fail(j, "it starts after it expires");
    info->starts_at = payload->starts_day * 86400;
    info->expires_at = info->expires ? payload->expires_day * 86400 + 86399 : INT64_MAX;
    return 1;
}

/* ---- the verdict ---------------------------------------------------------- */

static int key_id_matches(const char *key_id, const unsigned char public_key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES])
{
    unsigned char hash[crypto_hash_sha256_BYTES];
    char hex[17];
    crypto_hash_sha256(hash, public_key, BRIMVALE_LICENSE_PUBLIC_KEY_BYTES);
    sodium_bin2hex(hex, sizeof hex, hash, 8);
    return strcmp(hex, key_id) == 0;
}

/* The one check behind every entry point. keys may be NULL when key_count is 0
 * (every licence that reads is then UNKNOWN_KEY). *fault says why for DAMAGED. */
static brimvale_license_verdict check(const char *text, size_t length,
                                      const unsigned char *keys, size_t key_count,
                                      const char *product, const char *machine, time_t now,
                                      brimvale_license_info *info, const char **fault)
{
    b64_decoder payload_bytes, signature_bytes;
    unsigned char signature[SIGNATURE_BYTES];
    json_reader j;
    payload_t payload;
    brimvale_license_verdict verdict;
    size_t cap, k;
    unsigned char *memory;
    int64_t when = (int64_t)now;
    int known = 0, matched = 0;

    *fault = NULL;
    if (info) memset(info, 0, sizeof *info);
    if (text == NULL || length == 0) {
        *fault = "it is empty";
        return BRIMVALE_LICENSE_DAMAGED;
    }
    if (length > BRIMVALE_LICENSE_MAX_FILE_SIZE) {
        *fault = "a license file holds at most 64 KiB";
        return BRIMVALE_LICENSE_DAMAGED;
    }
    /* Without libsodium nothing can be checked: refuse, as for a bad signature. */
    if (sodium_init() < 0) return BRIMVALE_LICENSE_ALTERED;

    /* One block: the decoded payload, the arena its strings are decoded into,
     * and the stack of member names; each is at most the payload's size. */
    cap = length / 4 * 3 + 3;
    memory = malloc(cap * 3 + 1);
    if (memory == NULL) return BRIMVALE_LICENSE_ALTERED;
    memset(&payload_bytes, 0, sizeof payload_bytes);
    memset(&signature_bytes, 0, sizeof signature_bytes);
    payload_bytes.out = memory;
    payload_bytes.cap = cap;
    signature_bytes.out = signature;
    signature_bytes.cap = sizeof signature;
    memset(&payload, 0, sizeof payload);
    memset(&j, 0, sizeof j);

    if (!read_envelope(text, length, &payload_bytes, &signature_bytes, fault)) {
        verdict = BRIMVALE_LICENSE_DAMAGED;
        goto done;
    }
    j.p = memory;
    j.end = memory + payload_bytes.len;
    j.arena = (char *)memory + cap;
    j.cap = cap + 1;
    j.names = (char *)memory + cap * 2 + 1;
    j.names_cap = cap;
    if (!read_payload(&j, &payload)) {
        *fault = j.fault ? j.fault : "the license data is not JSON as the format allows it";
        verdict = BRIMVALE_LICENSE_DAMAGED;
        goto done;
    }
    /* The key is the one its key_id names; should two keys share an id, either may have signed. */
    for (k = 0; k < key_count && !matched; ++k) {
        const unsigned char *key = keys + k * BRIMVALE_LICENSE_PUBLIC_KEY_BYTES;
        if (!key_id_matches(payload.info.key_id, key)) continue;
        known = 1;
        matched = crypto_sign_verify_detached(signature, memory, payload_bytes.len, key) == 0;
    }
    if (!known) {
        verdict = BRIMVALE_LICENSE_UNKNOWN_KEY;
        goto done;
    }
    if (!matched) {
        verdict = BRIMVALE_LICENSE_ALTERED;
        goto done;
    }
    if (product == NULL || strcmp(product, payload.info.product_name) != 0)
        verdict = BRIMVALE_LICENSE_WRONG_PRODUCT;
    else if (payload.info.machine && machine && strcmp(machine, payload.info.machine) != 0)
        verdict = BRIMVALE_LICENSE_WRONG_MACHINE;
    else if (when < payload.info.starts_at)
        verdict = BRIMVALE_LICENSE_NOT_YET_VALID;
    else if (when > payload.info.expires_at)
        verdict = BRIMVALE_LICENSE_EXPIRED;
    else
        verdict = BRIMVALE_LICENSE_VALID;
    if (info) {
        *info = payload.info;
        info->storage_ = memory;
        return verdict;
    }
done:
    free(memory);
    return verdict;
}

brimvale_license_verdict brimvale_license_verify_keys(const char *text, size_t length, const unsigned char *public_keys,
                                                      size_t key_count, const char *product, const char *machine,
                                                      time_t now, brimvale_license_info *info)
{
    const char *fault;
    if (public_keys == NULL) key_count = 0;
    return check(text, length, public_keys, key_count, product, machine, now, info, &fault);
}

brimvale_license_verdict brimvale_license_verify(const char *text, size_t length,
                                                 const unsigned char public_key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES],
                                                 const char *product, const char *machine, time_t now,
                                                 brimvale_license_info *info)
{
    const char *fault;
    if (public_key == NULL) {
        if (info) memset(info, 0, sizeof *info);
        return BRIMVALE_LICENSE_DAMAGED;
    }
    return check(text, length, public_key, 1, product, machine, now, info, &fault);
}

const char *brimvale_license_fault(const char *text, size_t length)
{
    const char *fault;
    return check(text, length, NULL, 0, NULL, NULL, 0, NULL, &fault) == BRIMVALE_LICENSE_DAMAGED ? fault : NULL;
}

void brimvale_license_info_free(brimvale_license_info *info)
{
    if (info == NULL) return;
    free(info->storage_);
    memset(info, 0, sizeof *info);
}

int brimvale_license_has_feature(const brimvale_license_info *info, const char *feature)
{
    const char *p;
    size_t n;
    if (info == NULL || info->features == NULL || feature == NULL) return 0;
    n = strlen(feature);
    if (n == 0) return 0;
    for (p = info->features; *p;) {
        const char *comma = strchr(p, ',');
        size_t k = comma ? (size_t)(comma - p) : strlen(p);
        if (k == n && memcmp(p, feature, n) == 0) return 1;
        p += k + (comma != NULL);
    }
    return 0;
}

const char *brimvale_license_verdict_text(brimvale_license_verdict verdict)
{
    switch (verdict) {
    case BRIMVALE_LICENSE_VALID: return "valid";
    case BRIMVALE_LICENSE_NOT_YET_VALID: return "not yet valid";
    case BRIMVALE_LICENSE_EXPIRED: return "expired";
    case BRIMVALE_LICENSE_WRONG_PRODUCT: return "wrong product";
    case BRIMVALE_LICENSE_WRONG_MACHINE: return "wrong machine";
    case BRIMVALE_LICENSE_UNKNOWN_KEY: return "unknown key";
    case BRIMVALE_LICENSE_ALTERED: return "altered";
    case BRIMVALE_LICENSE_DAMAGED: return "damaged";
    }
    return "damaged";
}

/* ---- public keys and fingerprints -------------------------------------- */

/* DER of an Ed25519 SubjectPublicKeyInfo before its 32 key bytes (RFC 8410). */
static const unsigned char SPKI_PREFIX[12] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

int brimvale_license_read_public_key(const char *text, size_t length,
                                     unsigned char out[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES])
{
    unsigned char bytes[sizeof SPKI_PREFIX + BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    b64_decoder d;
    const char *cur = text, *end = text + length, *line;
    size_t n, i;
    int state = 0; /* 0 before, 1 inside the PEM block, 2 after it; 3 raw base64 */
    if (text == NULL || out == NULL || length > 4096) return -1;
    memset(&d, 0, sizeof d);
    d.out = bytes;
    d.cap = sizeof bytes;
    while (next_line(&cur, end, &line, &n)) {
        while (n > 0 && (*line == ' ' || *line == '\t')) line++, n--;
        if (n == 0) continue;
        if (state == 0 && line_is(line, n, "-----BEGIN PUBLIC KEY-----")) {
            state = 1;
        } else if (state == 1 && line_is(line, n, "-----END PUBLIC KEY-----")) {
            state = 2;
        } else if (state == 1 || state == 0) {
            if (state == 0) state = 3;
            for (i = 0; i < n; ++i) b64_feed(&d, (unsigned char)line[i]);
        } else {
            return -1;
        }
    }
    if ((state != 2 && state != 3) || !b64_complete(&d)) return -1;
    if (state == 3 && d.len == BRIMVALE_LICENSE_PUBLIC_KEY_BYTES) {
        memcpy(out, bytes, BRIMVALE_LICENSE_PUBLIC_KEY_BYTES);
        return 0;
    }
    if (state == 2 && d.len == sizeof bytes && memcmp(bytes, SPKI_PREFIX, sizeof SPKI_PREFIX) == 0) {
        memcpy(out, bytes + sizeof SPKI_PREFIX, BRIMVALE_LICENSE_PUBLIC_KEY_BYTES);
        return 0;
    }
    return -1;
}

int brimvale_license_machine_fingerprint_from(const char *product, const char *machine_id_file,
                                              char out[BRIMVALE_LICENSE_FINGERPRINT_SIZE])
{
    char id[4097];
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_state state;
    size_t n;
    FILE *file;
    if (product == NULL || machine_id_file == NULL || out == NULL || sodium_init() < 0) return -1;
    file = fopen(machine_id_file, "rb");
    if (file == NULL) return -1;
    n = fread(id, 1, sizeof id, file);
    if (ferror(file) || n == sizeof id) { /* a machine id is 33 bytes: this is not one */
        fclose(file);
        return -1;
    }
    fclose(file);
    if (n > 0 && id[n - 1] == '\n') n--;
    if (n == 0) return -1; /* no machine id: every such machine would share one fingerprint */
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, (const unsigned char *)product, strlen(product));
    crypto_hash_sha256_update(&state, (const unsigned char *)"\n", 1);
    crypto_hash_sha256_update(&state, (const unsigned char *)id, n);
    crypto_hash_sha256_final(&state, hash);
    sodium_bin2hex(out, BRIMVALE_LICENSE_FINGERPRINT_SIZE, hash, sizeof hash);
    return 0;
}

int brimvale_license_machine_fingerprint(const char *product, char out[BRIMVALE_LICENSE_FINGERPRINT_SIZE])
{
    return brimvale_license_machine_fingerprint_from(product, "/etc/machine-id", out);
}
