#include "socketio/SIOParser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <simdjson.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A type digit: its value; a blank keeps the caller's value; anything else is 0.
void ReadTypeDigit(char c, int& type) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
        type = c - '0';
    } else if (!std::isspace(u)) {
        type = 0;
    }
}

int ReadTime(const Poco::JSON::Object& object, const std::string& key) {
    if (!object.has(key)) {
        return 0;
    }
    const Poco::Dynamic::Var value = object.get(key);
    if (value.isEmpty() || !value.isInteger() || value.isBoolean()) {
        throw Poco::BadCastException("open packet: " + key + " is not an integer");
    }
    Poco::Int64 number = 0;
    try {
        number = value.convert<Poco::Int64>();
    } catch (const Poco::RangeException&) {
        throw Poco::BadCastException("open packet: " + key + " is out of range");
    }
    // Beyond what an int holds the time saturates (a wrap could turn a huge time into a tiny one).
    return static_cast<int>(std::clamp<Poco::Int64>(number, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

// ---- Arrays of strings: the event name and JSON text, as every remote-control push comes ----
//
// Read directly, without building a document: "[", JSON strings separated by commas, "]", with
// JSON white space between. Anything else, and any string holding what needs a closer look
// (\u escapes of surrogates or of NUL, bytes that are not valid UTF-8, control characters, unknown
// escapes), is left to the general reader, which refuses or reads it as Poco's parser does.

enum class Scan { Done, More, Other };

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most U+10FFFF),
// or 0.
int Utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    auto tail = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) {
        return tail(1) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!tail(1) || !tail(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// One character or escape of a string's body at p, written to o. Done at the closing quote.
Scan StringStep(const char*& p, const char* end, char*& o) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
        ++p;
        return Scan::Done;
    }
    if (c == '\\') {
        if (end - p < 2) return Scan::Other;
        const char e = p[1];
        char plain = 0;
        switch (e) {
            case '"': case '\\': case '/': plain = e; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                if (end - p < 6) return Scan::Other;
                unsigned code = 0;
                for (int i = 2; i < 6; ++i) {
                    const int digit = HexDigit(p[i]);
                    if (digit < 0) return Scan::Other;
                    code = code * 16 + static_cast<unsigned>(digit);
                }
                if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return Scan::Other;
                if (code < 0x80) {
                    *o++ = static_cast<char>(code);
                } else if (code < 0x800) {
                    *o++ = static_cast<char>(0xC0 | (code >> 6));
                    *o++ = static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    *o++ = static_cast<char>(0xE0 | (code >> 12));
                    *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    *o++ = static_cast<char>(0x80 | (code & 0x3F));
                }
                p += 6;
                return Scan::More;
            }
            default:
                return Scan::Other;
        }
        *o++ = plain;
        p += 2;
        return Scan::More;
    }
    if (c < 0x20) {
        return Scan::Other;
    }
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
        ++p;
        return Scan::More;
    }
    const int length = Utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
    if (length == 0) return Scan::Other;
    for (int i = 0; i < length; ++i) *o++ = p[i];
    p += length;
    return Scan::More;
}

#if defined(__x86_64__)
// Byte by byte up to blockEnd (or past it, to the end of an escape that crosses it). p and o are
// taken by value and handed back, so that the callers' copies stay in registers.
Scan StepThroughImpl(const char* p, const char* blockEnd, const char* end, char* o, const char*& pOut,
                     char*& oOut) {
    Scan result = Scan::More;
    while (p < blockEnd && result == Scan::More) {
        result = StringStep(p, end, o);
    }
    pOut = p;
    oOut = o;
    return result;
}

inline Scan StepThrough(const char*& p, const char* blockEnd, const char* end, char*& o) {
    const char* pOut = p;
    char* oOut = o;
    const Scan result = StepThroughImpl(p, blockEnd, end, o, pOut, oOut);
    p = pOut;
    o = oOut;
    return result;
}

// Sixteen bytes at a time. Runs of plain bytes are copied whole; a block whose escapes are all
// \" or \/ (JSON text inside a string is mostly these) drops its backslashes in one shuffle.
// Any other block goes through StringStep byte by byte.
struct KeepTable {
    uint64_t shuffle[256];  // for each 8-bit mask of bytes kept, their indices packed low
    KeepTable() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            uint64_t packed = 0;
            int n = 0;
            for (unsigned i = 0; i < 8; ++i) {
                if (mask & (1u << i)) packed |= static_cast<uint64_t>(i) << (8 * n++);
            }
            for (; n < 8; ++n) packed |= uint64_t{0x80} << (8 * n);
            shuffle[mask] = packed;
        }
    }
};

// p and o are copied in and out: a store through o could otherwise alias them and force a reload
// of both after every store.
__attribute__((target("ssse3,popcnt"))) Scan StringBlocks(const char*& pIn, const char* end, char*& oIn) {
    static const KeepTable table;
    const char* p = pIn;
    char* o = oIn;
    Scan result = Scan::More;
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    const __m128i low = _mm_set1_epi8(0x20);
    // A backslash in a block's last byte escapes the next block's first byte: it is dropped at
    // once and `carry` marks that first byte as escaped.
    unsigned carry = 0;
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned q = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
        const unsigned b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
        // Bytes below 0x20 and, as signed bytes, every byte from 0x80.
        const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, low)));
        if ((q | b | special | carry) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            p += 16;
            o += 16;
            continue;
        }
        const unsigned escaped = ((b << 1) | carry) & 0xFFFFu;
        const unsigned closing = q & ~escaped;
        const unsigned simple = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))) | q;
        // The block's bytes up to the closing quote, or all 16.
        unsigned length = 16;
        if (__builtin_expect(closing != 0, 0)) {
            length = static_cast<unsigned>(__builtin_ctz(closing));
        }
        const unsigned inside = (1u << length) - 1;
        // Fast when no byte needs a closer look, no backslash is itself escaped and every escaped
        // byte is a quote or a slash (both stand for themselves).
        const bool blockWorks =
            ((special | (b & escaped)) & inside) == 0 && (escaped & inside & ~simple) == 0;
        if (!blockWorks) {
            p -= carry;  // an escape begun in the block before is read whole, from its backslash
            carry = 0;
            if ((result = StepThrough(p, p + 16, end, o)) != Scan::More) {
                break;
            }
            continue;
        }
        const unsigned keep = ~b & inside;
        const uint64_t lo = table.shuffle[keep & 0xFF];
        const uint64_t hi = table.shuffle[(keep >> 8) & 0xFF] + 0x0808080808080808ull;
        const __m128i packed =
            _mm_shuffle_epi8(v, _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + __builtin_popcount(keep & 0xFF)), _mm_srli_si128(packed, 8));
        o += __builtin_popcount(keep);
        if (__builtin_expect(length == 16, 1)) {
            carry = b >> 15;
            p += 16;
            continue;
        }
        p += length + 1;
        result = Scan::Done;
        break;
    }
    p -= carry;  // the rest, from a dropped backslash, is read byte by byte
    pIn = p;
    oIn = o;
    return result;
}

bool HasBlocks() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

// The same with 64-byte blocks, where the processor compresses bytes itself (AVX-512 VBMI2).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) Scan StringBlocks64(const char*& pIn,
                                                                                 const char* end, char*& oIn) {
    const char* p = pIn;
    char* o = oIn;
    Scan result = Scan::More;
    const __m512i quote = _mm512_set1_epi8('"'), backslash = _mm512_set1_epi8('\\');
    const __m512i slash = _mm512_set1_epi8('/'), low = _mm512_set1_epi8(0x20);
    uint64_t carry = 0;
    while (end - p >= 64) {
        const __m512i v = _mm512_loadu_si512(p);
        const uint64_t q = _mm512_cmpeq_epi8_mask(v, quote);
        const uint64_t b = _mm512_cmpeq_epi8_mask(v, backslash);
        const uint64_t special = _mm512_cmplt_epi8_mask(v, low);
        if ((q | b | special | carry) == 0) {
            _mm512_storeu_si512(o, v);
            p += 64;
            o += 64;
            continue;
        }
        const uint64_t escaped = (b << 1) | carry;
        const uint64_t closing = q & ~escaped;
        const uint64_t simple = _mm512_cmpeq_epi8_mask(v, slash) | q;
        unsigned length = 64;
        if (__builtin_expect(closing != 0, 0)) {
            length = static_cast<unsigned>(__builtin_ctzll(closing));
        }
        const uint64_t inside = length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
        const bool blockWorks =
            ((special | (b & escaped)) & inside) == 0 && (escaped & inside & ~simple) == 0;
        if (!blockWorks) {
            p -= carry;  // an escape begun in the block before is read whole, from its backslash
            carry = 0;
            if ((result = StepThrough(p, p + 64, end, o)) != Scan::More) {
                break;
            }
            continue;
        }
        const uint64_t keep = ~b & inside;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, v));
        o += __builtin_popcountll(keep);
        if (__builtin_expect(length == 64, 1)) {
            carry = b >> 63;
            p += 64;
            continue;
        }
        p += length + 1;
        result = Scan::Done;
        break;
    }
    p -= carry;
    pIn = p;
    oIn = o;
    return result;
}

// The widest block reader this processor has, capped by LimitStringReader.
enum class Blocks { None, Ssse3, Avx512 };

std::atomic<int> blocksLimit{static_cast<int>(Blocks::Avx512)};

Blocks BestBlocks() {
    static const Blocks widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi2")) {
            return Blocks::Avx512;
        }
        return HasBlocks() ? Blocks::Ssse3 : Blocks::None;
    }();
    return static_cast<Blocks>(std::min(static_cast<int>(widest), blocksLimit.load(std::memory_order_relaxed)));
}
#endif

// Block stores may write this far past the last byte decoded.
constexpr size_t kBlockSlack = 64;

// Decodes a string's body from p to its closing quote into o (room for its length + kBlockSlack).
Scan DecodeString(const char*& p, const char* end, char*& o) {
    Scan scan = Scan::More;
#if defined(__x86_64__)
    switch (BestBlocks()) {
        case Blocks::Avx512:
            scan = StringBlocks64(p, end, o);
            if (scan == Scan::More) {
                scan = StringBlocks(p, end, o);
            }
            break;
        case Blocks::Ssse3:
            scan = StringBlocks(p, end, o);
            break;
        case Blocks::None:
            break;
    }
#endif
    while (scan == Scan::More && p < end) {
        scan = StringStep(p, end, o);
    }
    return scan;
}

// A JSON string from just after its opening quote; p ends after the closing quote.
bool ReadString(const char*& p, const char* end, std::string& out) {
    // Short strings (event names) are decoded on the stack and copied once.
    constexpr ptrdiff_t kShort = 96;
    char local[kShort + kBlockSlack];
    const char* q = p;
    char* o = local;
    if (DecodeString(q, std::min(end, p + kShort), o) == Scan::Done) {
        out.assign(local, o);
        p = q;
        return true;
    }
    // Unescaping never lengthens; the slack leaves room for the block stores.
    out.resize(static_cast<size_t>(end - p) + kBlockSlack);
    o = out.data();
    const Scan scan = DecodeString(p, end, o);
    out.resize(static_cast<size_t>(o - out.data()));
    return scan == Scan::Done;
}

// An array of strings only; false (with nothing changed) for anything else.
bool ReadStringArray(std::string_view data, std::string& eventName, std::vector<Poco::Dynamic::Var>& args) {
    const char* p = data.data();
    const char* const end = p + data.size();
    auto skipSpace = [&] {
        while (p < end && IsJsonSpace(*p)) ++p;
    };
    skipSpace();
    if (p == end || *p != '[') return false;
    ++p;
    std::string name;
    std::vector<Poco::Dynamic::Var> values;
    for (bool first = true;; first = false) {
        skipSpace();
        if (p == end || *p != '"') return false;
        ++p;
        if (first) {
            if (!ReadString(p, end, name)) return false;
        } else {
            // The value is made around an empty string that then takes the text: Poco's value
            // would copy a string it is given.
            Poco::Dynamic::Var& value = values.emplace_back(std::string());
            if (!ReadString(p, end, const_cast<std::string&>(value.extract<std::string>()))) return false;
        }
        skipSpace();
        if (p == end) return false;
        if (*p == ']') break;
        if (*p != ',') return false;
        ++p;
    }
    ++p;
    skipSpace();
    if (p != end) return false;
    eventName = std::move(name);
    args = std::move(values);
    return true;
}

// The parser of today's reader; it also reads what the fast parser refuses.
std::vector<Poco::Dynamic::Var> ExtractWithPoco(std::string_view data, std::string& eventName) {
    std::vector<Poco::Dynamic::Var> args;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var result = parser.parse(std::string(data));
        if (result.isEmpty() || result.type() != typeid(Poco::JSON::Array::Ptr)) {
            return args;
        }
        const Poco::JSON::Array::Ptr array = result.extract<Poco::JSON::Array::Ptr>();
        if (!array || array->size() == 0) {
            return args;
        }
        const Poco::Dynamic::Var first = array->get(0);
        if (first.isString()) {
            eventName = first.extract<std::string>();
        }
        for (size_t i = 1; i < array->size(); ++i) {
            args.push_back(array->get(static_cast<unsigned>(i)));
        }
    } catch (const Poco::Exception&) {
        args.clear();
    }
    return args;
}

// One parser per thread: it keeps its buffers from frame to frame.
simdjson::dom::parser& FastParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// A value as Poco's parser gives it: integers as 64-bit (unsigned only above the signed range),
// other numbers as double, null as the empty value, arrays and objects as Poco JSON pointers made
// as Poco's parse handler makes them (default options; a repeated key keeps its last value).
//
// Poco's containers copy every value they are given, and a value (1.11) cannot be moved. So each
// container first takes empty values, which copy for free, and the real ones are swapped in.
Poco::Dynamic::Var ToVar(const simdjson::dom::element& element) {
    switch (element.type()) {
        case simdjson::dom::element_type::STRING: {
            // Made around an empty string that then takes the text: a value copies the string it
            // is given.
            Poco::Dynamic::Var value{std::string()};
            const_cast<std::string&>(value.extract<std::string>()).assign(element.get_string().value_unsafe());
            return value;
        }
        case simdjson::dom::element_type::INT64:
            return static_cast<Poco::Int64>(element.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64:
            return static_cast<Poco::UInt64>(element.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE:
            return element.get_double().value_unsafe();
        case simdjson::dom::element_type::BOOL:
            return element.get_bool().value_unsafe();
        case simdjson::dom::element_type::NULL_VALUE:
            return Poco::Dynamic::Var();
        case simdjson::dom::element_type::ARRAY: {
            const simdjson::dom::array items(element);
            Poco::JSON::Array::Ptr array = new Poco::JSON::Array();
            const Poco::Dynamic::Var empty;
            for (size_t i = 0, n = items.size(); i < n; ++i) {
                array->add(empty);
            }
            auto slot = array->begin();
            for (const simdjson::dom::element item : items) {
                Poco::Dynamic::Var value = ToVar(item);
                const_cast<Poco::Dynamic::Var&>(*slot++).swap(value);  // the array's own element
            }
            return array;
        }
        case simdjson::dom::element_type::OBJECT: {
            const simdjson::dom::object members(element);
            Poco::JSON::Object::Ptr object = new Poco::JSON::Object();
            // The fields in document order; on the stack for the usual small object.
            struct Field {
                std::string_view first;
                simdjson::dom::element second;
            };
            static_assert(std::is_trivially_destructible_v<Field>);
            constexpr size_t kLocalFields = 24;
            alignas(Field) unsigned char local[kLocalFields * sizeof(Field)];  // left uninitialised
            std::vector<Field> many;
            const bool small = members.size() <= kLocalFields;  // a size that saturates is large
            if (!small) {
                many.reserve(members.size());
            }
            const Poco::Dynamic::Var empty;
            size_t n = 0;
            for (const simdjson::dom::key_value_pair field : members) {
                if (small) {
                    new (local + n * sizeof(Field)) Field{field.key, field.value};
                } else {
                    many.push_back(Field{field.key, field.value});
                }
                ++n;
                object->set(std::string(field.key), empty);
            }
            Field* const fields = small ? reinterpret_cast<Field*>(local) : many.data();
            // The object keeps its keys sorted, once each: walk them beside the fields in key order,
            // taking the last of fields that share a key. The sort is stable; a small object is
            // sorted by insertion, without the merge sort's buffer.
            const auto byKey = [](const Field& a, const Field& b) {
                // Keys mostly differ in their first byte.
                if (!a.first.empty() && !b.first.empty() && a.first[0] != b.first[0]) {
                    return static_cast<unsigned char>(a.first[0]) < static_cast<unsigned char>(b.first[0]);
                }
                return a.first < b.first;
            };
            if (small) {
                for (size_t i = 1; i < n; ++i) {
                    for (size_t j = i; j > 0 && byKey(fields[j], fields[j - 1]); --j) {
                        std::swap(fields[j], fields[j - 1]);
                    }
                }
            } else {
                std::stable_sort(fields, fields + n, byKey);
            }
            auto slot = object->begin();
            for (size_t i = 0; i < n; ++i) {
                if (i + 1 < n && fields[i + 1].first == fields[i].first) {
                    continue;
                }
                Poco::Dynamic::Var value = ToVar(fields[i].second);
                (slot++)->second.swap(value);
            }
            return object;
        }
    }
    return Poco::Dynamic::Var();
}

}  // namespace

void SIOParser::separateDataControl(const char* buffer, int length, int& control,
                                    std::string_view& payload) const {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    ReadTypeDigit(buffer[0], control);
    payload = std::string_view(buffer + 1, static_cast<size_t>(length - 1));
}

void SIOParser::getEventInfo(SIOEventInfo& info, std::string_view text) const {
    if (text.empty()) {
        return;
    }
    ReadTypeDigit(text[0], info.type);
    const size_t bracket = text.find('[');
    if (bracket != std::string_view::npos) {
        info.data = text.substr(bracket);
        // Namespace and acknowledgement id stand between the type digit and the data.
        // Only that span is taken, so a "/" inside the JSON never becomes a namespace.
        info.nspAndId = bracket > 1 ? text.substr(1, bracket - 1) : std::string_view();
    } else if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        info.data = text.substr(slash);
    }
}

std::vector<Poco::Dynamic::Var> SIOParser::extractReceiveJson(std::string_view data,
                                                              std::string& eventName) const {
    std::vector<Poco::Dynamic::Var> args;
    if (ReadStringArray(data, eventName, args)) {
        return args;
    }
    simdjson::dom::element document;
    if (FastParser().parse(data.data(), data.size()).get(document) != simdjson::SUCCESS) {
        // Whatever the fast parser refuses is read as it always was, so that the reader accepts
        // exactly what Poco's parser accepts.
        return ExtractWithPoco(data, eventName);
    }
    simdjson::dom::array array;
    if (document.get_array().get(array) != simdjson::SUCCESS || array.size() == 0) {
        return args;
    }
    args.reserve(array.size() - 1);
    bool first = true;
    for (const simdjson::dom::element element : array) {
        if (first) {
            first = false;
            std::string_view name;
            if (element.get_string().get(name) == simdjson::SUCCESS) {
                eventName.assign(name);
            }
            continue;
        }
        args.push_back(ToVar(element));
    }
    return args;
}

SIOConfirmInfo SIOParser::parseSocketConfirmInfo(std::string_view payload) const {
    SIOConfirmInfo info;
    if (payload.empty()) {
        return info;
    }
    Poco::Dynamic::Var result;
    try {
        Poco::JSON::Parser parser;
        result = parser.parse(std::string(payload));
    } catch (const Poco::Exception&) {
        return info;
    }
    if (result.isEmpty()) {
        return info;
    }
    if (result.type() != typeid(Poco::JSON::Object::Ptr)) {
        throw Poco::BadCastException("open packet is not a JSON object");
    }
    const Poco::JSON::Object::Ptr object = result.extract<Poco::JSON::Object::Ptr>();
    if (object->has("sid")) {
        info.sid = object->get("sid").toString();
    }
    info.pingInterval = ReadTime(*object, "pingInterval");
    info.pingTimeout = ReadTime(*object, "pingTimeout");
    return info;
}

void SIOParser::LimitStringReader(StringReader limit) {
#if defined(__x86_64__)
    const Blocks blocks = limit == StringReader::ByteByByte     ? Blocks::None
                          : limit == StringReader::SixteenBytes ? Blocks::Ssse3
                                                                : Blocks::Avx512;
    blocksLimit.store(static_cast<int>(blocks), std::memory_order_relaxed);
#else
    (void)limit;
#endif
}
