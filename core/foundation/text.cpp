/*
 * Locale-aware comparison, sort keys, case folding and UTF-8 repair, built on ICU. The locale
 * comes from an override or else from LC_ALL, LC_COLLATE or LANG. Setting it bumps a generation
 * counter, and each thread rebuilds its own collators when it sees a new generation. Each thread
 * keeps two secondary-strength collators, one ordering digit runs numerically and one not. Their
 * primary-strength clones and the table of characters that weigh like "/" are made only on first
 * request. Ties fall back to byte order, except in localizedCaseInsensitiveOrder.
 */
#include "foundation/text.h"

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/unorm2.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <algorithm>

namespace tessik::Text {

namespace {

std::mutex localeMutex;
std::string localeOverride;
// Kept apart from localeOverride, so an override to the empty string (root collation) differs from
// having no override.
bool hasOverride = false;
// Bumped by every setCollationLocale; each thread compares it with its pair's generation to decide
// when to rebuild.
std::atomic<unsigned> localeGeneration{0};

std::string localeFromEnvironment() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string v(value);
        // Drops the encoding and modifier, so "de_DE.UTF-8@euro" becomes "de_DE"; C and POSIX give
        // the empty locale, which ICU opens as root.
        v = v.substr(0, v.find_first_of(".@"));
        if (v == "C" || v == "POSIX") return "";
        return v;
    }
    return "";
}

struct CollatorPair {
    UCollator* numeric = nullptr;
    UCollator* plain = nullptr;
    UCollator* primary = nullptr;  // `numeric` at its first level only, made on first use
    // `plain` at its first level, for finding weights like those of "/": a run
    // of digits under `numeric` is weighed in long encoded parts, and a part can
    // equal the weight of "/" though digits never sort as one.
    UCollator* slashProbe = nullptr;
    // Starts at ~0u so a fresh pair differs from the counter; collators() also rebuilds whenever
    // numeric is still null.
    unsigned generation = ~0u;
    // The first-level weights of "/", and which ASCII characters carry them (made with `slashProbe`).
    std::vector<uint32_t> slashWeights;
    // Indexed by ASCII code: true where that single character's first-level weights contain those
    // of "/".
    std::array<bool, 128> asciiSlash{};
    ~CollatorPair() {
        if (numeric) ucol_close(numeric);
        if (plain) ucol_close(plain);
        if (primary) ucol_close(primary);
        if (slashProbe) ucol_close(slashProbe);
    }
};

UCollator* openCollator(const std::string& locale, bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    // A locale ICU cannot open falls back to the root collation instead of failing.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
    }
    // Secondary strength: accents count but letter case does not, which is what makes `plain`
    // case-insensitive.
    ucol_setStrength(c, UCOL_SECONDARY);
    status = U_ZERO_ERROR;
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
    return c;
}

// One collator pair per thread: ICU collators are not safe to share for use.
CollatorPair& collators() {
    thread_local CollatorPair pair;
    unsigned gen = localeGeneration.load(std::memory_order_acquire);
    if (pair.generation != gen || !pair.numeric) {
        std::string locale = collationLocale();
        // The primary and slash-probe collators are cleared, not rebuilt; primaryCollators clones
        // them again from the new pair when next needed.
        if (pair.numeric) ucol_close(pair.numeric);
        if (pair.plain) ucol_close(pair.plain);
        if (pair.primary) ucol_close(pair.primary);
        if (pair.slashProbe) ucol_close(pair.slashProbe);
        pair.primary = nullptr;
        pair.slashProbe = nullptr;
        pair.numeric = openCollator(locale, true);
        pair.plain = openCollator(locale, false);
        pair.generation = gen;
    }
    return pair;
}

int byteCompare(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int collate(UCollator* c, std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    // A failure or a tie falls back to bytes, so "a" and "A" under `plain` still get a fixed order
    // and only identical strings give 0.
    if (U_FAILURE(status)) return byteCompare(a, b);
    if (r == UCOL_EQUAL) return byteCompare(a, b);
    return r == UCOL_LESS ? -1 : 1;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // For valid input, one UTF-16 unit per byte plus a terminator suffices, since no UTF-8
    // sequence yields more units than bytes; the retry covers any other case.
    out.resize(s.size() + 1);
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, s.data(), static_cast<int32_t>(s.size()),
                         0xFFFD, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(len) + 1);
        status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, s.data(),
                             static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    }
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(len) : 0);
    return out;
}

std::u16string foldCase(std::string_view s) {
    std::u16string in = toUtf16(s);
    // Leaves room for folding that lengthens the text; if ICU reports a failure, the result is
    // empty.
    std::u16string out(in.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), in.data(),
                                static_cast<int32_t>(in.size()), U_FOLD_CASE_DEFAULT, &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(len) : 0);
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::u16string composed(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    std::u16string in = toUtf16(s);
    if (U_FAILURE(status)) return in;
    // 16 spare units cover modest growth; a larger need comes back as overflow with the required
    // length and is retried once.
    std::u16string out(in.size() + 16, u'\0');
    int32_t len = unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(len));
        status = U_ZERO_ERROR;
        len = unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out.data(),
                               static_cast<int32_t>(out.size()), &status);
    }
    // If normalization fails, the unnormalized text is compared instead.
    if (U_FAILURE(status)) return in;
    out.resize(static_cast<size_t>(len));
    return out;
}

// The collation key of `text` under `c`, built part by part so no UTF-16
// copy of the text is made.
std::string sortKeyWith(UCollator* c, std::string_view text) {
    UCharIterator iter;
    uiter_setUTF8(&iter, text.data(), static_cast<int32_t>(text.size()));
    // ICU's iteration state between calls; it must start zeroed for the first part, and a part
    // shorter than the buffer is the last.
    uint32_t state[2] = {0, 0};
    std::string key;
    char buf[256];
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = ucol_nextSortKeyPart(c, &iter, state, reinterpret_cast<uint8_t*>(buf), sizeof buf, &status);
        if (U_FAILURE(status)) break;
        key.append(buf, static_cast<size_t>(n));
        if (n < static_cast<int32_t>(sizeof buf)) break;
    }
    return key;
}

}  // namespace

std::string collationLocale() {
    std::lock_guard lock(localeMutex);
    // Read under the mutex, because setCollationLocale may change the override from another
    // thread.
    return hasOverride ? localeOverride : localeFromEnvironment();
}

void setCollationLocale(std::string_view locale) {
    {
        std::lock_guard lock(localeMutex);
        localeOverride = std::string(locale);
        hasOverride = true;
    }
    // Incremented after the lock is released; a thread that sees the new generation then reads the
    // new override through collationLocale.
    localeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    return collate(collators().numeric, a, b);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return collate(collators().plain, a, b);
}

int localizedCaseInsensitiveOrder(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(collators().plain, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return byteCompare(a, b);
    // Unlike the other comparisons, a collation tie gives 0 here, so "a" and "A" count as the same
    // in this order.
    return r == UCOL_EQUAL ? 0 : (r == UCOL_LESS ? -1 : 1);
}

bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    // An empty needle, or one whose folding fails and leaves nothing, never matches.
    if (needle.empty()) return false;
    std::u16string h = foldCase(haystack), n = foldCase(needle);
    return !n.empty() && h.find(n) != std::u16string::npos;
}

std::string lowercased(std::string_view text) {
    // Pure ASCII skips ICU: only A–Z change, so "Hello" becomes "hello".
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale gives root case mapping, with no language-specific rules.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), ucasemap_close);
    if (U_FAILURE(status)) return std::string(text);
    // Invalid UTF-8 is replaced with U+FFFD first, so the case map sees valid input only; if
    // mapping fails, that repaired text comes back unlowered.
    std::string valid = replacingInvalidUtf8(text);
    // Three bytes per input byte plus slack, for lowercasing that lengthens the text.
    std::string out(valid.size() * 3 + 4, '\0');
    status = U_ZERO_ERROR;
    int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), valid.data(),
                                       static_cast<int32_t>(valid.size()), &status);
    if (U_FAILURE(status)) return valid;
    out.resize(static_cast<size_t>(len));
    return out;
}

std::string standardSortKey(std::string_view text) { return sortKeyWith(collators().numeric, text); }

namespace {

// The non-zero first-level weights of `text`, halves of long weights included.
std::vector<uint32_t> primaryWeights(UCollator* c, std::string_view text) {
    std::vector<uint32_t> weights;
    std::u16string wide;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first pass, with no buffer, only measures the UTF-16 length (ICU reports overflow); the
    // second fills a buffer of exactly that size.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    status = U_ZERO_ERROR;
    wide.resize(static_cast<size_t>(length));
    u_strFromUTF8(wide.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return weights;
    UCollationElements* elements = ucol_openElements(c, wide.data(), length, &status);
    if (U_FAILURE(status)) return weights;
    for (;;) {
        status = U_ZERO_ERROR;
        int32_t element = ucol_next(elements, &status);
        if (U_FAILURE(status) || element == UCOL_NULLORDER) break;
        // Ignorable elements have primary weight 0 and are skipped, so only weights that affect
        // first-level order are kept.
        if (uint32_t p = ucol_primaryOrder(element)) weights.push_back(p);
    }
    ucol_closeElements(elements);
    return weights;
}

bool holds(const std::vector<uint32_t>& weights, const std::vector<uint32_t>& part) {
    // An empty `part` never matches, so when "/" has no first-level weight, no text counts as
    // holding it.
    return !part.empty() && std::search(weights.begin(), weights.end(), part.begin(), part.end()) != weights.end();
}

CollatorPair& primaryCollators() {
    CollatorPair& pair = collators();
    if (!pair.primary) {
        UErrorCode status = U_ZERO_ERROR;
        // `primary` is `numeric` at first level and is used for primary sort keys; `slashProbe` is
        // `plain` at first level and finds slash weights without the numeric digit encoding.
        pair.primary = ucol_clone(pair.numeric, &status);
        ucol_setStrength(pair.primary, UCOL_PRIMARY);
        status = U_ZERO_ERROR;
        pair.slashProbe = ucol_clone(pair.plain, &status);
        ucol_setStrength(pair.slashProbe, UCOL_PRIMARY);
        pair.slashWeights = primaryWeights(pair.slashProbe, "/");
        // Checks each ASCII code from 1 to 126 except "/" itself, once per build; the loop stops
        // before 127, so the signed char never overflows.
        for (char c = 1; c > 0 && c < 127; ++c) pair.asciiSlash[static_cast<size_t>(c)] =
            c != '/' && holds(primaryWeights(pair.slashProbe, std::string_view(&c, 1)), pair.slashWeights);
    }
    return pair;
}

}  // namespace

std::string standardPrimarySortKey(std::string_view text) { return sortKeyWith(primaryCollators().primary, text); }

bool standardOrderIgnoresSlash() {
    CollatorPair& pair = primaryCollators();
    UErrorCode status = U_ZERO_ERROR;
    // If "/" has no first-level weight, or the collator shifts punctuation to a later level, the
    // first-level order does not see "/".
    return pair.slashWeights.empty() ||
           ucol_getAttribute(pair.primary, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED;
}

bool hasSlashWeight(std::string_view text) {
    CollatorPair& pair = primaryCollators();
    // ASCII text is checked against the precomputed table; other text is weighed in full and
    // searched for the weight sequence of "/".
    if (isAscii(text)) {
        for (char c : text)
            if (pair.asciiSlash[static_cast<unsigned char>(c)]) return true;
        return false;
    }
    return holds(primaryWeights(pair.slashProbe, text), pair.slashWeights);
}

std::string caseInsensitiveSortKey(std::string_view text) { return sortKeyWith(collators().plain, text); }

int compareWithSortKeys(std::string_view keyA, std::string_view a, std::string_view keyB, std::string_view b) {
    int c = byteCompare(keyA, keyB);
    return c != 0 ? c : byteCompare(a, b);
}

int canonicalCompare(std::string_view a, std::string_view b) {
    // ASCII is already in composed form, so bytes decide directly.
    if (isAscii(a) && isAscii(b)) return byteCompare(a, b);
    const std::u16string ca = composed(a), cb = composed(b);
    // Compares the NFC forms in code point order (last argument true), so composed and decomposed
    // spellings of "é" tie before the byte tie-break.
    const int32_t r = u_strCompare(ca.data(), static_cast<int32_t>(ca.size()), cb.data(),
                                   static_cast<int32_t>(cb.size()), true);
    if (r != 0) return r < 0 ? -1 : 1;
    return byteCompare(a, b);
}

bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t len = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < len) {
        // ASCII bytes skip the macro; U8_NEXT sets c negative for an ill-formed sequence.
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0) return false;
    }
    return true;
}

std::string replacingInvalidUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t len = static_cast<int32_t>(text.size());
    int32_t i = 0;
    std::string out;
    while (i < len) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        // Each ill-formed sequence becomes one U+FFFD in UTF-8, and well-formed sequences are
        // copied unchanged.
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}

}  // namespace tessik::Text
