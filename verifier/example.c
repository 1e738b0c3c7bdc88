/*
 * Brimvale licence verifier: a command-line example of the C verifier.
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
/*
 * Build:  cc -std=c99 -o verify_license example.c brimvale_license.c $(pkg-config --cflags --libs libsodium)
 * Use:    verify_license LICENSE.lic --public-key KEY.pem|BASE64 [--public-key ...] --product NAME [--machine FP] [--now RFC3339]
 *                        [--feature WORD]
 *         verify_license --fingerprint PRODUCT [--machine-id FILE]
 * Prints the verdict (and, when the signature matched, what the licence says);
 * exits 0 when valid, 1 when not, 2 on a usage or file error.
 */
#include "brimvale_license.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int usage(void)
{
    fputs("usage: verify_license LICENSE.lic --public-key KEY.pem|BASE64 [--public-key ...] --product NAME [--machine FP] [--now RFC3339]\n"
          "                      [--feature WORD]\n"
          "       verify_license --fingerprint PRODUCT [--machine-id FILE]\n",
          stderr);
    return 2;
}

/* Reads at most limit bytes of a file; *length > limit - 1 tells it was larger. */
static char *read_file(const char *name, size_t limit, size_t *length)
{
    char *buffer = malloc(limit);
    FILE *file = fopen(name, "rb");
    if (buffer == NULL || file == NULL) {
        free(buffer);
        if (file) fclose(file);
        return NULL;
    }
    *length = fread(buffer, 1, limit, file);
    if (ferror(file)) {
        free(buffer);
        buffer = NULL;
    }
    fclose(file);
    return buffer;
}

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

/* YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM) to seconds since the epoch. */
static int parse_time(const char *s, time_t *out)
{
    int y, mo, d, h, mi, sec, oh = 0, om = 0, n = 0;
    char t;
    int64_t seconds;
    if (sscanf(s, "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &t, &h, &mi, &sec, &n) != 7 || (t != 'T' && t != 't'))
        return -1;
    s += n;
    if (*s == '.')
        for (++s; *s >= '0' && *s <= '9'; ++s) {}
    seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
    if ((*s == 'Z' || *s == 'z') && s[1] == '\0') {
        *out = (time_t)seconds;
        return 0;
    }
    if ((*s != '+' && *s != '-') || sscanf(s + 1, "%2d:%2d%n", &oh, &om, &n) != 2 || s[1 + n] != '\0') return -1;
    seconds -= (*s == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    *out = (time_t)seconds;
    return 0;
}

/* True for a code point that would move the cursor, reorder the line or show
 * nothing: controls (C0, DEL, C1), format characters (bidi marks, overrides and
 * isolates, zero-width characters, the BOM, tags; Unicode 14), the line and
 * paragraph separators, surrogates and a few invisible fillers. */
static int hidden(unsigned long c)
{
    static const unsigned long ranges[][2] = {
        {0x0, 0x1F}, {0x7F, 0x9F}, {0xAD, 0xAD}, {0x34F, 0x34F}, {0x600, 0x605}, {0x61C, 0x61C}, {0x6DD, 0x6DD},
        {0x70F, 0x70F}, {0x890, 0x891}, {0x8E2, 0x8E2}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180E, 0x180E},
        {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0x3164, 0x3164}, {0xD800, 0xDFFF},
        {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
    size_t i;
    for (i = 0; i < sizeof ranges / sizeof ranges[0]; ++i)
        if (c >= ranges[i][0] && c <= ranges[i][1]) return 1;
    return 0;
}

/* Prints "label: value" with what a licence says made safe for a terminal:
 * a hidden character as \uXXXX (\UXXXXXXXX beyond the first plane), a
 * backslash doubled, a byte that starts no UTF-8 character as \xXX. */
static void print_field(const char *label, const char *value)
{
    const unsigned char *s = (const unsigned char *)value;
    printf("%s: ", label);
    while (*s) {
        unsigned long c = *s;
        int n = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
        int k;
        if (n > 0) c &= 0x3F >> n;
        for (k = 1; k <= n; ++k) {
            if ((s[k] & 0xC0) != 0x80) {
                n = -1;
                break;
            }
            c = c << 6 | (s[k] & 0x3F);
        }
        if (n < 0) {
            printf("\\x%02X", *s++);
            continue;
        }
        if (c == '\\') fputs("\\\\", stdout);
        else if (hidden(c)) printf(c <= 0xFFFF ? "\\u%04lX" : "\\U%08lX", c);
        else fwrite(s, 1, (size_t)n + 1, stdout);
        s += n + 1;
    }
    putchar('\n');
}

int main(int argc, char **argv)
{
    const char *license = NULL, *key = NULL, *product = NULL, *machine = NULL, *now_text = NULL;
    const char *fingerprint_product = NULL, *machine_id = NULL, *feature = NULL;
    const char *key_names[8];
    unsigned char public_keys[8][BRIMVALE_LICENSE_PUBLIC_KEY_BYTES];
    size_t key_count = 0, k;
    brimvale_license_info info;
    brimvale_license_verdict verdict;
    time_t now = time(NULL);
    char *text;
    size_t length;
    int i;

    for (i = 1; i < argc; ++i) {
        const char **slot = NULL;
        if (strcmp(argv[i], "--public-key") == 0) {
            if (key_count == 8) return usage();
            slot = &key_names[key_count++];
            key = "given";
        }
        else if (strcmp(argv[i], "--product") == 0) slot = &product;
        else if (strcmp(argv[i], "--machine") == 0) slot = &machine;
        else if (strcmp(argv[i], "--now") == 0) slot = &now_text;
        else if (strcmp(argv[i], "--fingerprint") == 0) slot = &fingerprint_product;
        else if (strcmp(argv[i], "--machine-id") == 0) slot = &machine_id;
        else if (strcmp(argv[i], "--feature") == 0) slot = &feature;
        else if (argv[i][0] == '-' || license) return usage();
        else license = argv[i];
        if (slot) {
            if (++i == argc) return usage();
            *slot = argv[i];
        }
    }

    if (fingerprint_product) {
        char fingerprint[BRIMVALE_LICENSE_FINGERPRINT_SIZE];
        if (brimvale_license_machine_fingerprint_from(fingerprint_product, machine_id ? machine_id : "/etc/machine-id",
                                                      fingerprint) != 0) {
            fprintf(stderr, "%s: cannot read the machine id\n", machine_id ? machine_id : "/etc/machine-id");
            return 2;
        }
        puts(fingerprint);
        return 0;
    }
    if (!license || !key || !product) return usage();
    if (now_text && parse_time(now_text, &now) != 0) {
        fprintf(stderr, "--now: not an RFC 3339 time: %s\n", now_text);
        return 2;
    }

    /* Each key: a file (PEM or base64) if one has that name, else the base64 text itself. */
    for (k = 0; k < key_count; ++k) {
        key = key_names[k];
        text = read_file(key, 4097, &length);
        if (text == NULL) {
            length = strlen(key);
            if (brimvale_license_read_public_key(key, length, public_keys[k]) != 0) {
                fprintf(stderr, "%s: neither a public key file nor a base64 public key\n", key);
                return 2;
            }
        } else {
            int bad = brimvale_license_read_public_key(text, length, public_keys[k]) != 0;
            free(text);
            if (bad) {
                fprintf(stderr, "%s: not a public key (PEM or base64)\n", key);
                return 2;
            }
        }
    }

    /* One byte more than a licence may have, so that a larger file is seen as such. */
    text = read_file(license, BRIMVALE_LICENSE_MAX_FILE_SIZE + 1, &length);
    if (text == NULL) {
        fprintf(stderr, "%s: cannot read the file\n", license);
        return 2;
    }
    /* One key through the one-key call; several (a publisher who changed keys) through the other. */
    if (key_count == 1)
        verdict = brimvale_license_verify(text, length, public_keys[0], product, machine, now, &info);
    else
        verdict = brimvale_license_verify_keys(text, length, public_keys[0], key_count, product, machine, now, &info);
    free(text);

    puts(brimvale_license_verdict_text(verdict));
    if (info.license_id) {
        print_field("product", info.product_name);
        print_field("licensee", info.company);
        print_field("user", info.user);
        print_field("starts", info.starts);
        print_field("expires", info.expires ? info.expires : "never");
        print_field("features", info.features);
        printf("seats: %ld\n", info.seats);
        print_field("machine", info.machine ? info.machine : "any");
        print_field("license id", info.license_id);
        if (feature) printf("feature %s: %s\n", feature, brimvale_license_has_feature(&info, feature) ? "yes" : "no");
    }
    brimvale_license_info_free(&info);
    return verdict == BRIMVALE_LICENSE_VALID ? 0 : 1;
}
