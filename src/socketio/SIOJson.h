#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// JSON values read from one text without an allocation per value. A document keeps every
// value as a 16-byte node in one array (the elements of an array, and the keys and values of
// an object, side by side, so that the n-th element is found at once) and the bytes of every
// string, unescaped, in one buffer. Reading a text into a document that held an earlier one
// reuses its buffers (see shrink()).
//
// A document reads what Poco's JSON parser reads, value for value (integers as 64-bit, signed
// unless only unsigned fits, other numbers as double), but keeps an object's members in the
// text's order, repeated keys included; looking a key up finds its last value, as Poco keeps
// it. Integers below -2^53 stay exact where Poco rounds them, and nesting is read up to
// kMaxDepth levels where Poco stops at 128. A longer text than kMaxTextBytes is refused.
//
// Documents and values are not shared between threads while a document is read into.

enum class SIOJsonType : uint8_t { Null, Bool, Int, UInt, Double, String, Array, Object };

// A value read as another type than it has.
class SIOJsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SIOJsonDocument;

// One value of a document: a view, valid until the document is read into again or destroyed.
// A default value, or one looked up and not found, is absent: false as a bool, of type Null,
// empty, and every lookup in it is absent too.
class SIOJsonValue {
public:
    SIOJsonValue() = default;

    explicit operator bool() const { return m_document != nullptr; }
    SIOJsonType type() const;
    bool isNull() const { return type() == SIOJsonType::Null; }  // JSON null or absent
    bool isBool() const { return type() == SIOJsonType::Bool; }
    bool isString() const { return type() == SIOJsonType::String; }
    bool isArray() const { return type() == SIOJsonType::Array; }
    bool isObject() const { return type() == SIOJsonType::Object; }
    bool isInteger() const { return type() == SIOJsonType::Int || type() == SIOJsonType::UInt; }
    bool isNumber() const { return isInteger() || type() == SIOJsonType::Double; }

    // The value; SIOJsonTypeError when it is of another type (or, for the integers, out of range).
    bool asBool() const;
    int64_t asInt64() const;
    uint64_t asUInt64() const;
    double asDouble() const;  // any number
    std::string_view asString() const;

    // The number of elements of an array or members of an object; 0 for any other value.
    size_t size() const;
    // An array's element; absent when out of range or not an array.
    SIOJsonValue operator[](size_t index) const;
    // An object's member: the last with that key; absent when there is none or not an object.
    // Keys are compared one by one, from the last.
    SIOJsonValue operator[](std::string_view key) const;
    // An object's members in the text's order; empty or absent when out of range.
    std::string_view keyAt(size_t index) const;
    SIOJsonValue valueAt(size_t index) const;

    // Compact JSON text of the value ("null" when absent), members in the text's order.
    std::string toJson() const;

private:
    friend class SIOJsonDocument;
    SIOJsonValue(const SIOJsonDocument* document, uint32_t node) : m_document(document), m_node(node) {}
    void appendJson(std::string& out) const;

    const SIOJsonDocument* m_document = nullptr;
    uint32_t m_node = 0;
};

class SIOJsonDocument {
public:
    static constexpr size_t kMaxDepth = 1024;                   // arrays and objects in one another
    static constexpr size_t kMaxTextBytes = 64u * 1024 * 1024;  // well above a frame's 16 MiB

    // Reads `text`: one JSON value, with white space around it. On refusal the document is
    // empty, false is returned and `error` (when given) says why.
    bool read(std::string_view text, std::string* error = nullptr);
    // Leaves the document empty (keeping its buffers for the next text).
    void clear();
    // Leaves the document empty and gives back the buffers that a large text made grow: the
    // document's own and those the reader keeps for this thread.
    void shrink();

    bool empty() const { return m_nodes.empty(); }
    // The value read; absent when the document is empty.
    SIOJsonValue root() const { return empty() ? SIOJsonValue() : SIOJsonValue(this, 0); }

    // Strings are decoded with the widest vector instructions the processor has. Tests cap
    // that here to reach the narrower readers on any machine; the client never calls it.
    enum class StringReader { Widest, SixteenBytes, ByteByByte };
    static void LimitStringReader(StringReader limit);

private:
    friend class SIOJsonValue;
    friend struct SIOJsonBuilder;

    struct Node {
        SIOJsonType type;
        uint32_t size;  // a string's bytes, an array's elements, an object's members
        union {
            bool boolean;
            int64_t integer;
            uint64_t unsignedInteger;
            double number;
            uint64_t at;  // a string's first byte in the buffer; a container's first node
        };
    };
    static_assert(sizeof(Node) == 16, "nodes stay small");

    std::vector<Node> m_nodes;
    std::string m_strings;     // the strings' bytes, then room for more
    size_t m_stringBytes = 0;  // in use
};
