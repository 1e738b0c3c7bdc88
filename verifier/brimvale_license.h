/*
 * Brimvale licence verifier for C and C++ (and anything with a C FFI).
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
#ifndef BRIMVALE_LICENSE_H
#define BRIMVALE_LICENSE_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The verdicts. They are checked in this order, and the first that applies
 * wins: DAMAGED, UNKNOWN_KEY, ALTERED, WRONG_PRODUCT, WRONG_MACHINE,
 * NOT_YET_VALID, EXPIRED; VALID is what remains. (The numbers are not that
 * order; they stay as they are for the programs built with them.) */
typedef enum brimvale_license_verdict {
    BRIMVALE_LICENSE_VALID = 0,
    BRIMVALE_LICENSE_NOT_YET_VALID = 1, /* 7th: now is before 00:00:00 UTC of "starts" */
    BRIMVALE_LICENSE_EXPIRED = 2,       /* 8th: now is at or after 00:00:00 UTC of the day after "expires" */
    BRIMVALE_LICENSE_WRONG_PRODUCT = 3, /* 4th: issued for another product */
    BRIMVALE_LICENSE_WRONG_MACHINE = 4, /* 5th: bound to another machine */
    BRIMVALE_LICENSE_UNKNOWN_KEY = 5,   /* 2nd: key_id names none of the keys given */
    BRIMVALE_LICENSE_ALTERED = 6,       /* 3rd: the signature does not match the payload */
    BRIMVALE_LICENSE_DAMAGED = 7        /* 1st: not a licence file as the format defines it */
} brimvale_license_verdict;

#define BRIMVALE_LICENSE_PUBLIC_KEY_BYTES 32
/* A larger licence file is damaged without being read. */
#define BRIMVALE_LICENSE_MAX_FILE_SIZE 65536
/* A machine fingerprint from brimvale_license_machine_fingerprint: 64 hex digits. */
#define BRIMVALE_LICENSE_FINGERPRINT_SIZE 65

/* What a licence says. Filled only when its signature matched (the verdicts
 * VALID, NOT_YET_VALID, EXPIRED, WRONG_PRODUCT and WRONG_MACHINE); otherwise
 * every member is zero/NULL. Strings are UTF-8 and NUL-terminated, and live
 * until brimvale_license_info_free. */
typedef struct brimvale_license_info {
    const char *license_id;
    const char *key_id;
    const char *issued;       /* RFC 3339, as written */
    const char *starts;       /* YYYY-MM-DD */
    const char *expires;      /* YYYY-MM-DD; NULL: never expires */
    int64_t starts_at;        /* seconds since 1970-01-01 UTC: 00:00:00 of starts */
    int64_t expires_at;       /* 23:59:59 of expires, its last valid second; INT64_MAX when it never expires */
    const char *product_name;
    const char *product_description;
    const char *product_serial;
    const char *company;
    const char *user;
    const char *address[3];
    const char *phone;
    const char *email;
    const char *features;     /* the feature words joined by commas; "" when none */
    size_t feature_count;
    long seats;
    const char *machine;      /* the fingerprint it is bound to; NULL: any machine */
    const char *project_id;
    void *storage_;           /* private: the memory the strings live in */
} brimvale_license_info;

/*
 * Checks a licence file's text.
 *
 * text, length: the file's bytes (need not be NUL-terminated).
 * public_key:   the publisher's raw 32-byte Ed25519 public key.
 * product:      the asking product's name, compared exactly with the licence's
 *               (NULL is never a match: WRONG_PRODUCT).
 * machine:      this machine's fingerprint, or NULL to leave the machine unchecked.
 * now:          the current time (time(NULL)).
 * info:         NULL, or filled with what the licence says (see above); call
 *               brimvale_license_info_free on it afterwards whatever the verdict.
 *
 * Memory: one allocation of at most three times the decoded payload (under 150 KiB),
 * freed before returning unless info keeps it. Recursion is bounded (nesting
 * deeper than 32 levels is damaged). Thread-safe: no global state besides
 * libsodium's own sodium_init, which this calls (thread-safe itself since
 * libsodium 1.0.11).
 */
brimvale_license_verdict brimvale_license_verify(const char *text, size_t length,
                                                 const unsigned char public_key[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES],
                                                 const char *product, const char *machine, time_t now,
                                                 brimvale_license_info *info);

/*
 * The same with several public keys (a publisher who has changed keys): the
 * licence's key_id chooses the key; UNKNOWN_KEY when it names none of them.
 * public_keys: key_count raw 32-byte keys one after the other
 * (key_count * BRIMVALE_LICENSE_PUBLIC_KEY_BYTES bytes).
 */
brimvale_license_verdict brimvale_license_verify_keys(const char *text, size_t length, const unsigned char *public_keys,
                                                      size_t key_count, const char *product, const char *machine,
                                                      time_t now, brimvale_license_info *info);

/* Why a licence file is DAMAGED, in a few English words for a message (for
 * example "the signature is not 64 bytes long"), or NULL when it is not. */
const char *brimvale_license_fault(const char *text, size_t length);

/* Frees what brimvale_license_verify kept in info and zeroes it. Safe on a
 * zeroed or already freed info. */
void brimvale_license_info_free(brimvale_license_info *info);

/* 1 when the licence grants the feature word (exact match), else 0. */
int brimvale_license_has_feature(const brimvale_license_info *info, const char *feature);

/* The verdict in plain words: "valid", "not yet valid", "expired",
 * "wrong product", "wrong machine", "unknown key", "altered", "damaged". */
const char *brimvale_license_verdict_text(brimvale_license_verdict verdict);

/* Reads a public key given as PEM ("-----BEGIN PUBLIC KEY-----", an Ed25519
 * SubjectPublicKeyInfo, as the License Manager exports it) or as the raw key
 * in base64. Returns 0 and fills out, or -1. */
int brimvale_license_read_public_key(const char *text, size_t length,
                                     unsigned char out[BRIMVALE_LICENSE_PUBLIC_KEY_BYTES]);

/* A simple fingerprint of this Linux machine for one product: the lower-case
 * hexadecimal SHA-256 of the product name, a line feed, and /etc/machine-id
 * without its line feed (the name's bytes as given: UTF-8). Returns 0 and fills
 * out (64 digits and a NUL), or -1 when the file cannot be read or holds no id
 * (empty, or a line feed alone). */
int brimvale_license_machine_fingerprint(const char *product, char out[BRIMVALE_LICENSE_FINGERPRINT_SIZE]);
/* The same with another machine-id file (for containers and tests). */
int brimvale_license_machine_fingerprint_from(const char *product, const char *machine_id_file,
                                              char out[BRIMVALE_LICENSE_FINGERPRINT_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
