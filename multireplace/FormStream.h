#pragma once
// The binary form stream, walked by its grammar: where every name of a form
// stands (class, component, property, string or identifier value, set
// element), how far each property's value reaches, and the resource header in
// front of it. Edits to names are applied to a copy that is walked again and
// must give the names back as expected before anyone writes it. Bytes in;
// names, extents and new bytes out.
//
//   form     = [header] "TPF0" object
//   header   = FF 0A 00, a name ending in byte 0, 2 flag bytes, a 4-byte size S (low
//              byte first) of the bytes from "TPF0" to the object's end; bytes after
//              them are kept as they are
//   object   = [prefix] name(class) name(component) {property} 00 {object} 00
//   prefix   = one byte F0..FF, then an integer value when (byte AND 2) is not 0
//   property = name(property, 1..255 bytes) value
//   name     = length byte L, L bytes
//   value    = type byte, then: 0, 8, 9, 13 nothing | 1 values up to a type byte 0 |
//              2: 1 byte | 3: 2 | 4, 15: 4 | 5: 10 | 16, 17, 19, 21: 8 | 6, 7 a name |
//              10, 12, 20 4-byte N, N bytes | 18 4-byte N, 2N bytes | 11 names up to an
//              empty one | 14 items up to a byte 0, each an optional integer value
//              (type 2-4), byte 1, {property}, byte 0 | others: not understood
//
// Without a header the object ends at the end of the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TFormNameRole : std::uint8_t { Class, Component, Property, StringValue, IdentValue, SetElement };

struct TFormName {
    std::uint32_t offset;  // of the length byte; the name's bytes follow it
    std::uint32_t end;     // a property: the end of its value; else the end of the name
    TFormNameRole role;
};

struct TFormWalk {
    bool understood = false;
    bool hasHeader = false;
    std::uint32_t headerName = 0;        // offset of the header's name
    std::uint32_t headerNameLength = 0;  // without its byte 0
    std::uint32_t sizeField = 0;         // offset of S
    std::uint32_t streamStart = 0;       // offset of "TPF0"
    std::uint32_t streamEnd = 0;         // the end of the top object
    int depth = 0;                       // the deepest nesting met
    std::vector<TFormName> names;        // in stream order

    // The name whose length byte stands at offset, or null.
    const TFormName* NameAt(std::uint32_t offset) const;
};

// Objects, lists and collections nest at most this deep.
inline constexpr int kFormNestingLimit = 256;

TFormWalk WalkForm(std::string_view form);

// One change to a name of a walked form.
struct TFormEdit {
    std::uint32_t offset = 0;  // the name's length byte
    bool remove = false;       // the property, its name and its whole value, goes
    std::string newName;       // a replacement: the new bytes (at most 255)
};

// Applies edits (in offset order, each at a name of the walk, a removal only at
// a property, none inside a removed property) to form: a replaced name gets
// the new length byte and bytes, a removed property goes with its value. With
// a header, S takes the stream's new size, and the header's name follows a
// replaced top class name when it equalled that name upper-cased (a to z).
// The result is walked again and must give the names of form, less those of
// the removed properties, with the replacements in place. True and the new
// form in out; false (out = form, unchanged) when an edit is refused or the
// result does not check.
bool ApplyFormEdits(std::string_view form, const TFormWalk& walk, const std::vector<TFormEdit>& edits,
                    std::string& out);

// Writes forms by the grammar above, for tests and checks: objects with their
// properties and values, nested as they are begun and ended.
class TFormWriter {
public:
    // prefix: 0 for none, else F0..FF; childPos is written when (prefix AND 2) is set.
    TFormWriter& BeginObject(std::string_view className, std::string_view component, std::uint8_t prefix = 0,
                             std::int32_t childPos = 0);
    TFormWriter& EndObject();

    // A property's name; one value must follow.
    TFormWriter& Property(std::string_view name);
    // Values (also the items of a list).
    TFormWriter& Int(std::int32_t v);  // type 2, 3 or 4 by its size
    TFormWriter& String(std::string_view s);  // type 6
    TFormWriter& Ident(std::string_view s);   // type 7
    TFormWriter& Bool(bool v);                // type 8 or 9
    TFormWriter& Binary(std::string_view data);  // type 10
    TFormWriter& Set(const std::vector<std::string>& elements);  // type 11
    TFormWriter& BeginList();                 // type 1 ... 0
    TFormWriter& EndList();
    TFormWriter& BeginCollection();           // type 14 ... 0
    TFormWriter& Item(bool withIndex = false, std::int32_t index = 0);  // an item's start
    TFormWriter& EndItem();
    TFormWriter& EndCollection();
    // A value of any other type: the type byte and its bytes as given.
    TFormWriter& Raw(std::uint8_t type, std::string_view bytes);

    // The stream ("TPF0" and the top object), with a resource header in front
    // when headerName is given, and trailing bytes after the stream.
    std::string Form() const;
    std::string Form(std::string_view headerName, std::string_view trailing = {}) const;

private:
    TFormWriter& put(char c);
    void name(std::string_view s);
    void endProperties();

    std::string stream_ = "TPF0";
    // Per open object: whether its property list has been closed.
    std::vector<bool> propertiesEnded_;
};
