#include "socketio/SIOJson.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <simdjson.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// ---- Arrays of strings: the event name and JSON text, as every remote-control push comes ----
//
// Read directly: "[", JSON strings separated by commas, "]", with JSON white space between.
// Anything else, and any string holding what needs a closer look (\u escapes of surrogates or of
// NUL, bytes that are not valid UTF-8, control characters, unknown escapes), is left to the
// general reader, which refuses or reads it as Poco's parser does.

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

// Buffers up to this size are kept by shrink().
constexpr size_t kKeptBytes = 256 * 1024;

// One parser per thread: it keeps its buffers from text to text.
std::unique_ptr<simdjson::dom::parser>& ThreadParser() {
    thread_local std::unique_ptr<simdjson::dom::parser> parser;
    return parser;
}

simdjson::dom::parser& FastParser() {
    std::unique_ptr<simdjson::dom::parser>& parser = ThreadParser();
    if (!parser) {
        parser = std::make_unique<simdjson::dom::parser>();
        // Capacity grows with the texts; the depth is ours. Should this fail, so does the parse.
        const simdjson::error_code allocated =
            parser->allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, SIOJsonDocument::kMaxDepth);
        (void)allocated;
    }
    return *parser;
}

std::string DepthError() {
    return "JSON nested deeper than " + std::to_string(SIOJsonDocument::kMaxDepth) + " levels";
}

void AppendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
                break;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

}  // namespace

// Fills a document's nodes. A container's children take one block of nodes, appended when the
// container is read; its own node is written once its children are.
struct SIOJsonBuilder {
    using Node = SIOJsonDocument::Node;

    std::vector<Node>& nodes;
    std::string& strings;  // its first `used` bytes hold the strings; the rest is room
    size_t& used;

    explicit SIOJsonBuilder(SIOJsonDocument& document)
        : nodes(document.m_nodes), strings(document.m_strings), used(document.m_stringBytes) {}

    // Room for `bytes` more after the strings, and kBlockSlack beyond for the block stores.
    void Room(size_t bytes) {
        if (strings.size() - used < bytes + kBlockSlack) {
            strings.resize(std::max(2 * strings.size(), used + bytes + kBlockSlack));
        }
    }

    static Node Scalar(SIOJsonType type) {
        Node node{};
        node.type = type;
        return node;
    }

    Node String(std::string_view text) {
        Node node = Scalar(SIOJsonType::String);
        node.size = static_cast<uint32_t>(text.size());
        node.at = used;
        Room(text.size());
        std::memcpy(&strings[used], text.data(), text.size());
        used += text.size();
        return node;
    }

    // A block of `count` nodes; its first index.
    size_t Block(size_t count) {
        const size_t first = nodes.size();
        nodes.resize(first + count);
        return first;
    }

    static Node Container(SIOJsonType type, size_t size, size_t first) {
        Node node = Scalar(type);
        node.size = static_cast<uint32_t>(size);
        node.at = first;
        return node;
    }

    // ---- From the fast parser's document ----
    Node From(const simdjson::dom::element& element) {
        Node node{};
        switch (element.type()) {
            case simdjson::dom::element_type::STRING:
                return String(element.get_string().value_unsafe());
            case simdjson::dom::element_type::INT64:
                node.type = SIOJsonType::Int;
                node.integer = element.get_int64().value_unsafe();
                return node;
            case simdjson::dom::element_type::UINT64:
                node.type = SIOJsonType::UInt;
                node.unsignedInteger = element.get_uint64().value_unsafe();
                return node;
            case simdjson::dom::element_type::DOUBLE:
                node.type = SIOJsonType::Double;
                node.number = element.get_double().value_unsafe();
                return node;
            case simdjson::dom::element_type::BOOL:
                node.type = SIOJsonType::Bool;
                node.boolean = element.get_bool().value_unsafe();
                return node;
            case simdjson::dom::element_type::NULL_VALUE:
                return Scalar(SIOJsonType::Null);
            case simdjson::dom::element_type::ARRAY: {
                const simdjson::dom::array items = element.get_array().value_unsafe();
                const size_t count = Count(items);
                size_t at = Block(count);
                const size_t first = at;
                for (const simdjson::dom::element item : items) {
                    const Node child = From(item);
                    nodes[at++] = child;
                }
                return Container(SIOJsonType::Array, count, first);
            }
            case simdjson::dom::element_type::OBJECT: {
                const simdjson::dom::object members = element.get_object().value_unsafe();
                const size_t count = Count(members);
                size_t at = Block(2 * count);
                const size_t first = at;
                for (const simdjson::dom::key_value_pair member : members) {
                    nodes[at++] = String(member.key);
                    const Node child = From(member.value);
                    nodes[at++] = child;
                }
                return Container(SIOJsonType::Object, count, first);
            }
        }
        return Scalar(SIOJsonType::Null);
    }

    // The fast parser saturates its counts at 2^24 - 1; past that they are counted.
    template <class Container>
    static size_t Count(const Container& container) {
        const size_t size = container.size();
        if (size < 0xFFFFFF) return size;
        size_t n = 0;
        for (auto it = container.begin(); it != container.end(); ++it) ++n;
        return n;
    }

    // ---- From Poco's values, for what only Poco's parser reads ----
    Node From(const Poco::Dynamic::Var& value) {
        Node node{};
        if (value.isEmpty()) {
            return Scalar(SIOJsonType::Null);
        }
        if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
            const Poco::JSON::Array::Ptr array = value.extract<Poco::JSON::Array::Ptr>();
            const size_t count = array ? array->size() : 0;
            size_t at = Block(count);
            const size_t first = at;
            for (size_t i = 0; i < count; ++i) {
                const Node child = From(array->get(static_cast<unsigned>(i)));
                nodes[at++] = child;
            }
            return Container(SIOJsonType::Array, count, first);
        }
        if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
            const Poco::JSON::Object::Ptr object = value.extract<Poco::JSON::Object::Ptr>();
            const size_t count = object ? object->size() : 0;
            size_t at = Block(2 * count);
            const size_t first = at;
            if (object) {
                for (const auto& member : *object) {
                    nodes[at++] = String(member.first);
                    const Node child = From(member.second);
                    nodes[at++] = child;
                }
            }
            return Container(SIOJsonType::Object, count, first);
        }
        if (value.isString()) {
            return String(value.extract<std::string>());
        }
        if (value.isBoolean()) {
            node.type = SIOJsonType::Bool;
            node.boolean = value.convert<bool>();
        } else if (value.type() == typeid(Poco::UInt64)) {
            node.type = SIOJsonType::UInt;
            node.unsignedInteger = value.extract<Poco::UInt64>();
        } else if (value.isInteger()) {
            node.type = SIOJsonType::Int;
            node.integer = value.convert<Poco::Int64>();
        } else {
            node.type = SIOJsonType::Double;
            node.number = value.convert<double>();
        }
        return node;
    }

    // ---- Arrays of strings only ----
    // False, with the nodes in any state, for anything else.
    bool StringArray(std::string_view text) {
        const char* p = text.data();
        const char* const end = p + text.size();
        auto skipSpace = [&] {
            while (p < end && IsJsonSpace(*p)) ++p;
        };
        skipSpace();
        if (p == end || *p != '[') return false;
        ++p;
        // Unescaping never lengthens.
        Room(text.size());
        char* const base = strings.data();
        char* o = base + used;
        nodes.push_back(Scalar(SIOJsonType::Array));
        skipSpace();
        if (p < end && *p == ']') {
            ++p;
        } else {
            for (;;) {
                skipSpace();
                if (p == end || *p != '"') return false;
                ++p;
                char* const start = o;
                if (DecodeString(p, end, o) != Scan::Done) return false;
                Node node = Scalar(SIOJsonType::String);
                node.size = static_cast<uint32_t>(o - start);
                node.at = static_cast<uint64_t>(start - base);
                nodes.push_back(node);
                skipSpace();
                if (p == end) return false;
                if (*p == ']') break;
                if (*p != ',') return false;
                ++p;
            }
            ++p;
        }
        skipSpace();
        if (p != end) return false;
        used = static_cast<size_t>(o - base);
        nodes[0] = Container(SIOJsonType::Array, nodes.size() - 1, 1);
        return true;
    }
};

void SIOJsonDocument::clear() {
    m_nodes.clear();
    m_stringBytes = 0;
}

void SIOJsonDocument::shrink() {
    clear();
    if (m_nodes.capacity() * sizeof(Node) + m_strings.capacity() > kKeptBytes) {
        std::vector<Node>().swap(m_nodes);
        std::string().swap(m_strings);
    }
    std::unique_ptr<simdjson::dom::parser>& parser = ThreadParser();
    if (parser && parser->capacity() > kKeptBytes) {
        parser.reset();
    }
}

bool SIOJsonDocument::read(std::string_view text, std::string* error) {
    clear();
    const auto refuse = [&](const std::string& why) {
        clear();
        if (error) *error = why;
        return false;
    };
    if (text.size() > kMaxTextBytes) {
        return refuse("JSON text of " + std::to_string(text.size()) + " bytes (at most " +
                      std::to_string(kMaxTextBytes) + ")");
    }
    SIOJsonBuilder builder(*this);
    if (builder.StringArray(text)) {
        return true;
    }
    clear();

    simdjson::dom::element element;
    const simdjson::error_code code = FastParser().parse(text.data(), text.size()).get(element);
    if (code == simdjson::SUCCESS) {
        m_nodes.emplace_back();
        const Node root = builder.From(element);
        m_nodes[0] = root;
        return true;
    }
    // Whatever else the fast parser refuses is read by Poco's, so that what Poco reads is read.
    // (Poco's refuses nesting deeper than 128 levels itself.)
    if (code == simdjson::DEPTH_ERROR) {
        return refuse(DepthError());
    }
    Poco::Dynamic::Var value;
    try {
        Poco::JSON::Parser parser;
        value = parser.parse(std::string(text));
    } catch (const Poco::Exception& e) {
        return refuse(e.displayText());
    }
    m_nodes.emplace_back();
    const Node root = builder.From(value);
    m_nodes[0] = root;
    return true;
}

void SIOJsonDocument::LimitStringReader(StringReader limit) {
#if defined(__x86_64__)
    const Blocks blocks = limit == StringReader::ByteByByte     ? Blocks::None
                          : limit == StringReader::SixteenBytes ? Blocks::Ssse3
                                                                : Blocks::Avx512;
    blocksLimit.store(static_cast<int>(blocks), std::memory_order_relaxed);
#else
    (void)limit;
#endif
}

// ---- Values ----

SIOJsonType SIOJsonValue::type() const {
    return m_document ? m_document->m_nodes[m_node].type : SIOJsonType::Null;
}

namespace {

[[noreturn]] void WrongType(const char* wanted) {
    throw SIOJsonTypeError(std::string("JSON value is not ") + wanted);
}

}  // namespace

bool SIOJsonValue::asBool() const {
    if (!isBool()) WrongType("a boolean");
    return m_document->m_nodes[m_node].boolean;
}

int64_t SIOJsonValue::asInt64() const {
    const SIOJsonType t = type();
    if (t == SIOJsonType::Int) return m_document->m_nodes[m_node].integer;
    if (t == SIOJsonType::UInt) throw SIOJsonTypeError("JSON integer is beyond the signed 64-bit range");
    WrongType("an integer");
}

uint64_t SIOJsonValue::asUInt64() const {
    const SIOJsonType t = type();
    if (t == SIOJsonType::UInt) return m_document->m_nodes[m_node].unsignedInteger;
    if (t == SIOJsonType::Int) {
        const int64_t value = m_document->m_nodes[m_node].integer;
        if (value < 0) throw SIOJsonTypeError("JSON integer is negative");
        return static_cast<uint64_t>(value);
    }
    WrongType("an integer");
}

double SIOJsonValue::asDouble() const {
    const auto& node = m_document ? m_document->m_nodes[m_node] : SIOJsonDocument::Node{};
    switch (type()) {
        case SIOJsonType::Double: return node.number;
        case SIOJsonType::Int: return static_cast<double>(node.integer);
        case SIOJsonType::UInt: return static_cast<double>(node.unsignedInteger);
        default: WrongType("a number");
    }
}

std::string_view SIOJsonValue::asString() const {
    if (!isString()) WrongType("a string");
    const auto& node = m_document->m_nodes[m_node];
    return std::string_view(m_document->m_strings.data() + node.at, node.size);
}

size_t SIOJsonValue::size() const {
    return isArray() || isObject() ? m_document->m_nodes[m_node].size : 0;
}

SIOJsonValue SIOJsonValue::operator[](size_t index) const {
    if (!isArray() || index >= size()) return SIOJsonValue();
    return SIOJsonValue(m_document, static_cast<uint32_t>(m_document->m_nodes[m_node].at + index));
}

SIOJsonValue SIOJsonValue::operator[](std::string_view key) const {
    for (size_t i = size(); isObject() && i > 0; --i) {
        if (keyAt(i - 1) == key) return valueAt(i - 1);
    }
    return SIOJsonValue();
}

std::string_view SIOJsonValue::keyAt(size_t index) const {
    if (!isObject() || index >= size()) return std::string_view();
    return SIOJsonValue(m_document, static_cast<uint32_t>(m_document->m_nodes[m_node].at + 2 * index)).asString();
}

SIOJsonValue SIOJsonValue::valueAt(size_t index) const {
    if (!isObject() || index >= size()) return SIOJsonValue();
    return SIOJsonValue(m_document, static_cast<uint32_t>(m_document->m_nodes[m_node].at + 2 * index + 1));
}

std::string SIOJsonValue::toJson() const {
    std::string out;
    appendJson(out);
    return out;
}

void SIOJsonValue::appendJson(std::string& out) const {
    const auto& node = m_document ? m_document->m_nodes[m_node] : SIOJsonDocument::Node{};
    char number[32];
    switch (type()) {
        case SIOJsonType::Null:
            out += "null";
            break;
        case SIOJsonType::Bool:
            out += node.boolean ? "true" : "false";
            break;
        case SIOJsonType::Int:
            out.append(number, std::to_chars(number, number + sizeof number, node.integer).ptr);
            break;
        case SIOJsonType::UInt:
            out.append(number, std::to_chars(number, number + sizeof number, node.unsignedInteger).ptr);
            break;
        case SIOJsonType::Double:
            // JSON has no infinities (only Poco's parser makes them, of numbers out of range).
            if (!std::isfinite(node.number)) {
                out += "null";
            } else {
                out.append(number, std::to_chars(number, number + sizeof number, node.number).ptr);
            }
            break;
        case SIOJsonType::String:
            AppendQuoted(out, asString());
            break;
        case SIOJsonType::Array:
            out += '[';
            for (size_t i = 0; i < size(); ++i) {
                if (i) out += ',';
                (*this)[i].appendJson(out);
            }
            out += ']';
            break;
        case SIOJsonType::Object:
            out += '{';
            for (size_t i = 0; i < size(); ++i) {
                if (i) out += ',';
                AppendQuoted(out, keyAt(i));
                out += ':';
                valueAt(i).appendJson(out);
            }
            out += '}';
            break;
    }
}
