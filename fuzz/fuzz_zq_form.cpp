// The walk of binary form streams and the applier of name edits. Input: the
// first byte picks what the rest is.
//   0: any bytes, walked as a form. Nothing is read outside them, the walk
//      ends, and an understood form keeps the nesting limit, its names lie in
//      order within the stream and each property ends after its name.
//   1: a script for the grammar writer: objects, properties and values of
//      every kind, with or without a resource header. The form written must
//      walk and give back every name written, in order and with its role.
//   2: as 1, then edits taken from the bytes after the script: names replaced
//      by new ones, properties removed. Accepted edits give a form that walks
//      to the expected names (the old ones, less the removed properties, with
//      the new ones in place); refused edits leave the bytes as they were;
//      edits that keep every name between 1 and 239 bytes are never refused.
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/FormStream.h"
#include "multireplace/ReplaceRules.h"

namespace {

using Names = std::vector<std::pair<TFormNameRole, std::string>>;

Names namesOf(const std::string& form, const TFormWalk& w) {
    Names out;
    for (const TFormName& n : w.names)
        out.emplace_back(n.role, form.substr(n.offset + 1, static_cast<unsigned char>(form[n.offset])));
    return out;
}

// Reads the script; past its end every byte is 0.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text(std::size_t len) {
        std::string s;
        for (std::size_t i = 0; i < len; ++i) s += static_cast<char>(byte());
        return s;
    }
    std::size_t used() const { return pos_ < size_ ? pos_ : size_; }
    bool done() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class Generator {
public:
    Generator(Script& s, TFormWriter& w, Names& names) : s_(s), w_(w), names_(names) {}

    void object(int depth, bool top) {
        const std::uint8_t p = s_.byte();
        const std::uint8_t prefix = (p & 1) ? static_cast<std::uint8_t>(0xF0 | (p >> 4)) : 0;
        const std::int32_t childPos = static_cast<std::int8_t>(s_.byte()) * (p & 8 ? 1000 : 1);
        // A class name is never empty (it would end a list of children) and
        // never 240 bytes or more (it would read as a prefix).
        const std::string cls = s_.text(1 + s_.byte() % 12);
        const std::string comp = s_.text(s_.byte() % 12);
        w_.BeginObject(cls, comp, prefix, childPos);
        names_.emplace_back(TFormNameRole::Class, cls);
        names_.emplace_back(TFormNameRole::Component, comp);
        properties(depth);
        const int children = depth < 5 && !s_.done() ? s_.byte() % 3 : 0;
        for (int i = 0; i < children; ++i) object(depth + 1, false);
        w_.EndObject();
        (void)top;
    }

private:
    void properties(int depth) {
        const int n = s_.done() ? 0 : s_.byte() % 4;
        for (int i = 0; i < n; ++i) {
            const std::string name = s_.text(1 + s_.byte() % 12);
            w_.Property(name);
            names_.emplace_back(TFormNameRole::Property, name);
            value(depth);
        }
    }

    // inList: an item of a list, where a type byte 0 would end the list.
    void value(int depth, bool inList = false) {
        const std::uint8_t kind = s_.byte() % 18;
        switch (kind) {
            case 0: {
                std::uint32_t v = 0;
                for (int i = 0; i < 4; ++i) v = v << 8 | s_.byte();
                w_.Int(static_cast<std::int32_t>(v) >> (s_.byte() % 32));
                break;
            }
            case 1: {
                const std::string t = s_.text(s_.byte() % 20);
                w_.String(t);
                names_.emplace_back(TFormNameRole::StringValue, t);
                break;
            }
            case 2: {
                const std::string t = s_.text(s_.byte() % 20);
                w_.Ident(t);
                names_.emplace_back(TFormNameRole::IdentValue, t);
                break;
            }
            case 3: w_.Bool(s_.byte() & 1); break;
            case 4: w_.Binary(s_.text(s_.byte() % 24)); break;
            case 5: {
                std::vector<std::string> elements;
                const int n = s_.byte() % 4;
                for (int i = 0; i < n; ++i) {
                    elements.push_back(s_.text(1 + s_.byte() % 8));
                    names_.emplace_back(TFormNameRole::SetElement, elements.back());
                }
                w_.Set(elements);
                break;
            }
            case 6: {
                w_.BeginList();
                const int n = depth < 6 && !s_.done() ? s_.byte() % 4 : 0;
                for (int i = 0; i < n; ++i) value(depth + 1, true);
                w_.EndList();
                break;
            }
            case 7: {
                w_.BeginCollection();
                const int n = depth < 6 && !s_.done() ? s_.byte() % 3 : 0;
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t b = s_.byte();
                    w_.Item(b & 1, static_cast<std::int8_t>(b) * 300);
                    properties(depth + 1);
                    w_.EndItem();
                }
                w_.EndCollection();
                break;
            }
            case 8: w_.Raw(inList ? 13 : 0, ""); break;
            case 9: w_.Raw(13, ""); break;
            case 10: w_.Raw(5, s_.text(10)); break;
            case 11: w_.Raw(15, s_.text(4)); break;
            case 12: w_.Raw(static_cast<std::uint8_t>(16 + s_.byte() % 2), s_.text(8)); break;
            case 13: w_.Raw(static_cast<std::uint8_t>(19 + 2 * (s_.byte() % 2)), s_.text(8)); break;
            case 14: case 15: {
                const std::size_t n = s_.byte() % 16;
                std::string bytes = {static_cast<char>(n), 0, 0, 0};
                w_.Raw(kind == 14 ? 12 : 20, bytes + s_.text(n));
                break;
            }
            default: {
                const std::size_t n = s_.byte() % 8;
                std::string bytes = {static_cast<char>(n), 0, 0, 0};
                w_.Raw(18, bytes + s_.text(2 * n));
                break;
            }
        }
    }

    Script& s_;
    TFormWriter& w_;
    Names& names_;
};

void checkWalk(const std::string& form, const TFormWalk& w) {
    if (!w.understood) {
        FUZZ_CHECK(w.names.empty());
        return;
    }
    FUZZ_CHECK(w.depth >= 1 && w.depth <= kFormNestingLimit);
    FUZZ_CHECK(w.streamStart + 4 <= w.streamEnd && w.streamEnd <= form.size());
    FUZZ_CHECK(w.hasHeader || w.streamEnd == form.size());
    FUZZ_CHECK(!w.names.empty() && w.names[0].role == TFormNameRole::Class);
    std::uint32_t after = w.streamStart + 4;
    for (const TFormName& n : w.names) {
        FUZZ_CHECK(n.offset >= after);
        const std::uint32_t nameEnd = n.offset + 1 + static_cast<unsigned char>(form[n.offset]);
        FUZZ_CHECK(nameEnd <= w.streamEnd);
        FUZZ_CHECK(n.role == TFormNameRole::Property ? n.end > nameEnd && n.end <= w.streamEnd : n.end == nameEnd);
        FUZZ_CHECK(w.NameAt(n.offset) == &n);
        after = nameEnd;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    if (mode == 0) {
        const std::string form(reinterpret_cast<const char*>(data) + 1, size - 1);
        checkWalk(form, WalkForm(form));
        return 0;
    }

    Script script(data + 1, size - 1);
    TFormWriter writer;
    Names names;
    Generator(script, writer, names).object(1, true);
    const std::uint8_t h = script.byte();
    std::string form;
    if (h & 1) {
        // A header named after the top class, or otherwise.
        const std::string headerName = (h & 2) ? UpperCaseAZ(names[0].second) : std::string("MAIN");
        form = headerName.find('\0') == std::string::npos ? writer.Form(headerName, script.text(h >> 5)) : writer.Form();
    } else {
        form = writer.Form();
    }
    if (form.size() > 1 << 16) return 0;
    const TFormWalk walk = WalkForm(form);
    FUZZ_CHECK_MSG(walk.understood, fuzz::shown(form));
    checkWalk(form, walk);
    FUZZ_CHECK_MSG(namesOf(form, walk) == names, fuzz::shown(form));
    if (mode == 1) return 0;

    // Edits: for each name, from the bytes after the script.
    std::vector<TFormEdit> edits;
    Names expected;
    bool tame = true;      // every name stays between 1 and 239 bytes
    bool injected = false;  // an edit that must be refused is among them
    std::uint32_t removedEnd = 0;
    for (std::size_t i = 0; i < walk.names.size(); ++i) {
        const TFormName& n = walk.names[i];
        const bool inRemoved = n.offset < removedEnd;
        const std::uint8_t b = script.byte();
        const int what = b % 4;
        if (what == 1 && n.role == TFormNameRole::Property && !inRemoved) {
            edits.push_back({n.offset, true, ""});
            removedEnd = n.end;
            continue;
        }
        if (what == 2 && !inRemoved) {
            const std::uint8_t l = script.byte();
            const std::size_t len = (l & 0x80) ? (l == 0xFF ? 256 : 236 + (l & 7)) : l % 16;
            edits.push_back({n.offset, false, script.text(len)});
            tame = tame && len >= 1 && len <= 239;
            expected.emplace_back(n.role, edits.back().newName);
            continue;
        }
        if (what == 3 && (b & 0x40)) {
            // An edit the applier must refuse: inside a removed property, or
            // a removal of a name that is no property.
            if (inRemoved || n.role != TFormNameRole::Property) {
                edits.push_back({n.offset, !inRemoved, "x"});
                tame = false;
                injected = true;
            }
        }
        if (!inRemoved) expected.emplace_back(n.role, names[i].second);
    }
    std::string out;
    const bool accepted = ApplyFormEdits(form, walk, edits, out);
    if (injected) FUZZ_CHECK(!accepted);
    if (!accepted) {
        FUZZ_CHECK(out == form);
        FUZZ_CHECK_MSG(!tame, fuzz::shown(form));
        return 0;
    }
    const TFormWalk again = WalkForm(out);
    FUZZ_CHECK(again.understood);
    checkWalk(out, again);
    FUZZ_CHECK_MSG(namesOf(out, again) == expected, fuzz::shown(form) + " -> " + fuzz::shown(out));
    FUZZ_CHECK(again.hasHeader == walk.hasHeader);
    return 0;
}
