/*
 * Reads a binary form by its grammar, noting where each name stands and what role it plays, then
 * splices renames and removals into a copy. Walker moves one position through the bytes by
 * recursive descent and fills a TFormWalk, which WalkForm hands back. ApplyFormEdits needs the
 * walk of the same bytes: it checks the edits against it, copies the stretches between them, and
 * walks its own result again before giving it out. TFormWriter goes the other way and appends the
 * same grammar to a string, call by call, so its Begin and End calls must come in the nesting
 * order of the form.
 */
#include "multireplace/FormStream.h"

#include <algorithm>
#include <cstring>

#include "multireplace/ReplaceRules.h"

namespace {

// Walks the stream by the grammar, recording names. Every read is checked
// against the bytes left; a failure leaves the walk not understood.
class Walker {
public:
    Walker(std::string_view bytes, TFormWalk& walk) : b_(bytes), w_(walk) {}

    // The outer frame is optional. With it, the size field sets where the stream must end; without
    // it, the whole buffer is the stream. Either way the top object has to finish exactly at that
    // limit, so stray bytes inside the stream make the walk fail.
    bool form() {
        std::size_t p = 0;
        std::size_t limit = b_.size();
        if (b_.size() >= 3 && static_cast<unsigned char>(b_[0]) == 0xFF && b_[1] == 0x0A && b_[2] == 0) {
            w_.hasHeader = true;
            p = 3;
            const void* zero = std::memchr(b_.data() + p, 0, b_.size() - p);
            if (!zero) return false;
            const std::size_t nameEnd = static_cast<std::size_t>(static_cast<const char*>(zero) - b_.data());
            w_.headerName = static_cast<std::uint32_t>(p);
            w_.headerNameLength = static_cast<std::uint32_t>(nameEnd - p);
            p = nameEnd + 1 + 2;  // the name's byte 0, the flags
            if (p + 4 > b_.size()) return false;
            w_.sizeField = static_cast<std::uint32_t>(p);
            const std::uint64_t s = le(p, 4);
            p += 4;
            // The check above keeps p within the buffer, so the subtraction cannot wrap. A size
            // smaller than the rest is accepted: the bytes behind the stream stay out of the walk,
            // and ApplyFormEdits copies them unchanged.
            if (s > b_.size() - p) return false;
            limit = p + static_cast<std::size_t>(s);
        }
        if (limit - p < 4 || b_.compare(p, 4, "TPF0") != 0) return false;
        w_.streamStart = static_cast<std::uint32_t>(p);
        p += 4;
        // From here have() measures against the stream's end instead of the buffer's, so a name or
        // value cannot run on into trailing bytes.
        end_ = limit;
        if (!object(p, 1)) return false;
        w_.streamEnd = static_cast<std::uint32_t>(p);
        return p == limit;
    }

private:
    // Low byte first: 2C 01 00 00 gives 300. There is no bounds check here, so the caller must
    // have made sure of the n bytes.
    std::uint64_t le(std::size_t p, int n) const {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b_[p + static_cast<std::size_t>(i)]);
        return v;
    }
    // Compares n with what is left rather than adding it to p, so a huge count read from the file
    // cannot overflow into a pass.
    bool have(std::size_t p, std::uint64_t n) const { return p <= end_ && n <= end_ - p; }
    unsigned char at(std::size_t p) const { return static_cast<unsigned char>(b_[p]); }
    // Keeps the deepest level reached, including the one that is refused, and bounds the recursion
    // so that a crafted or damaged form cannot exhaust the stack.
    bool nest(int depth) {
        if (depth > w_.depth) w_.depth = depth;
        return depth <= kFormNestingLimit;
    }

    // Records the offset of the length byte and, as end, the position behind the characters. Names
    // are pushed in stream order, so their offsets ascend, which NameAt's binary search relies on.
    // A length of 0 is accepted and recorded as an empty name.
    bool name(std::size_t& p, TFormNameRole role) {
        if (!have(p, 1)) return false;
        const std::size_t len = at(p);
        if (!have(p + 1, len)) return false;
        w_.names.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(p + 1 + len), role});
        p += 1 + len;
        return true;
    }

    bool integer(std::size_t& p) {
        if (!have(p, 1)) return false;
        const unsigned char t = at(p);
        if (t < 2 || t > 4) return false;
        return skip(p, 1 + (t == 2 ? 1 : t == 3 ? 2 : 4));
    }

    bool skip(std::size_t& p, std::uint64_t n) {
        if (!have(p, n)) return false;
        p += static_cast<std::size_t>(n);
        return true;
    }

    // A 4-byte count N, then N * unit bytes.
    bool counted(std::size_t& p, int unit) {
        // The count is at most 32 bits and the unit 1 or 2, so the 64-bit product cannot overflow.
        // A count of 3 with unit 2 skips 6 bytes.
        if (!have(p, 4)) return false;
        const std::uint64_t n = le(p, 4);
        p += 4;
        return skip(p, n * static_cast<std::uint64_t>(unit));
    }

    // Reads an optional prefix, class name, component name, properties up to a 0, then child
    // objects up to another 0. The top object has depth 1.
    bool object(std::size_t& p, int depth) {
        if (!nest(depth) || !have(p, 1)) return false;
        // A byte from F0 up in this place is a prefix, not the length of the class name. Its bit 2
        // says that an integer follows before the names.
        if (at(p) >= 0xF0) {
            const unsigned char prefix = at(p++);
            if ((prefix & 2) && !integer(p)) return false;
        }
        if (!name(p, TFormNameRole::Class) || !name(p, TFormNameRole::Component)) return false;
        if (!properties(p, depth)) return false;
        for (;;) {
            if (!have(p, 1)) return false;
            if (at(p) == 0) {
                ++p;
                return true;
            }
            if (!object(p, depth + 1)) return false;
        }
    }

    // {property} 00
    bool properties(std::size_t& p, int depth) {
        for (;;) {
            if (!have(p, 1)) return false;
            if (at(p) == 0) {
                ++p;
                return true;
            }
            // An index, not a reference: value() may push further names and move the vector. Once
            // the value is read, the property's end is shifted behind it, so the range from offset
            // to end covers the name, its value and the names nested in it.
            const std::size_t index = w_.names.size();
            if (!name(p, TFormNameRole::Property) || !value(p, depth)) return false;
            w_.names[index].end = static_cast<std::uint32_t>(p);
        }
    }

    // Consumes the type byte, then steps over the payload that type implies. Lists and collections
    // count as a nesting level, like child objects.
    bool value(std::size_t& p, int depth) {
        if (!have(p, 1)) return false;
        switch (at(p++)) {
            case 0: case 8: case 9: case 13: return true;
            case 1:
                if (!nest(depth + 1)) return false;
                for (;;) {
                    if (!have(p, 1)) return false;
                    // Inside a list a 0 is the end mark, so type 0 is not taken as an element
                    // here.
                    if (at(p) == 0) {
                        ++p;
                        return true;
                    }
                    if (!value(p, depth + 1)) return false;
                }
            case 2: return skip(p, 1);
            case 3: return skip(p, 2);
            case 4: case 15: return skip(p, 4);
            case 5: return skip(p, 10);
            case 16: case 17: case 19: case 21: return skip(p, 8);
            case 6: return name(p, TFormNameRole::StringValue);
            case 7: return name(p, TFormNameRole::IdentValue);
            case 10: case 12: case 20: return counted(p, 1);
            case 18: return counted(p, 2);
            case 11:
                for (;;) {
                    if (!have(p, 1)) return false;
                    if (at(p) == 0) {
                        ++p;
                        return true;
                    }
                    if (!name(p, TFormNameRole::SetElement)) return false;
                }
            case 14:
                if (!nest(depth + 1)) return false;
                for (;;) {
                    if (!have(p, 1)) return false;
                    const unsigned char b = at(p);
                    if (b == 0) {
                        ++p;
                        return true;
                    }
                    // An item starts with the byte 1, or with an integer and then the 1. Any other
                    // start byte fails in integer().
                    if (b != 1 && !integer(p)) return false;
                    if (!have(p, 1) || at(p) != 1) return false;
                    ++p;
                    if (!properties(p, depth + 1)) return false;
                }
            // The length of an unknown type cannot be told, so nothing after it could be located
            // and the whole walk is given up.
            default: return false;
        }
    }

    std::string_view b_;
    TFormWalk& w_;
    std::size_t end_ = 0;
};

// n must come from a walk of this same form. The result is a view into form and lasts no longer
// than its bytes.
std::string_view nameBytes(std::string_view form, const TFormName& n) {
    return form.substr(n.offset + 1, static_cast<unsigned char>(form[n.offset]));
}

// v as n bytes, low byte first.
void appendLE(std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

}  // namespace

// Null when no recorded name has its length byte exactly at offset. The pointer goes into names
// and holds until that vector changes.
const TFormName* TFormWalk::NameAt(std::uint32_t offset) const {
    const auto it = std::lower_bound(names.begin(), names.end(), offset,
                                     [](const TFormName& n, std::uint32_t o) { return n.offset < o; });
    return it != names.end() && it->offset == offset ? &*it : nullptr;
}

TFormWalk WalkForm(std::string_view form) {
    TFormWalk w;
    // Offsets are kept in 32 bits; a form file is far smaller.
    if (form.size() < 0xFFFFFFFFu) {
        Walker walker(form, w);
        w.understood = walker.form();
    }
    // Names gathered before the failure are dropped, so NameAt finds nothing in a form that was
    // not understood. Other fields, such as depth, may still be set.
    if (!w.understood) w.names.clear();
    return w;
}

// On false, out holds the form unchanged. Edits must be in ascending order of offset, each at the
// length byte of a name in the walk.
bool ApplyFormEdits(std::string_view form, const TFormWalk& walk, const std::vector<TFormEdit>& edits,
                    std::string& out) {
    out.assign(form);
    if (!walk.understood) return false;

    // The edits checked, and the names the result must give.
    struct Expected {
        TFormNameRole role;
        std::string_view bytes;
    };
    std::vector<const TFormEdit*> at(walk.names.size(), nullptr);
    std::uint32_t prevOffset = 0;
    bool first = true;
    for (const TFormEdit& e : edits) {
        // Equal offsets are refused along with descending ones, so a name has at most one edit and
        // the copying below only moves forward.
        if (!first && e.offset <= prevOffset) return false;
        first = false;
        prevOffset = e.offset;
        const TFormName* n = walk.NameAt(e.offset);
        if (!n) return false;
        // A removal needs a property, since that is the role whose end covers a value. A new name
        // has to fit its one length byte.
        if (e.remove ? n->role != TFormNameRole::Property : e.newName.size() > 255) return false;
        at[static_cast<std::size_t>(n - walk.names.data())] = &e;
    }
    std::vector<Expected> expected;
    expected.reserve(walk.names.size());
    std::uint32_t removedEnd = 0;
    // Builds the list of names the result must show. If a removed property starts at 40 and ends
    // at 52, names at 41 to 51 vanish with it, and an edit on one of them refuses the whole call.
    for (std::size_t i = 0; i < walk.names.size(); ++i) {
        const TFormName& n = walk.names[i];
        if (n.offset < removedEnd) {
            if (at[i]) return false;  // an edit inside a removed property
            continue;
        }
        if (at[i] && at[i]->remove) {
            removedEnd = n.end;
            continue;
        }
        expected.push_back({n.role, at[i] ? std::string_view(at[i]->newName) : nameBytes(form, n)});
    }

    // The new stream.
    std::string stream;
    stream.reserve(walk.streamEnd - walk.streamStart + 256);
    std::size_t copied = walk.streamStart;
    for (const TFormEdit& e : edits) {
        const TFormName* n = walk.NameAt(e.offset);
        if (n->offset < copied) continue;  // inside a removed property (refused above)
        // The stretch since the last edit goes over untouched. Renaming a 4-byte name at offset 20
        // to 7 bytes sets copied to 25 and makes the stream 3 bytes longer.
        stream.append(form.substr(copied, n->offset - copied));
        if (e.remove) {
            copied = n->end;
        } else {
            stream += static_cast<char>(e.newName.size());
            stream += e.newName;
            copied = n->offset + 1 + static_cast<unsigned char>(form[n->offset]);
        }
    }
    stream.append(form.substr(copied, walk.streamEnd - copied));

    std::string result;
    if (walk.hasHeader) {
        if (stream.size() > 0xFFFFFFFFu) return false;
        std::string headerName(form.substr(walk.headerName, walk.headerNameLength));
        // The top object's class is the first name of the stream.
        const TFormName& top = walk.names.front();
        // An understood walk has at least the top object's two names, so index 0 exists. The
        // header name follows a class rename only if it was the old class in upper case; a 0 byte
        // in the new name would end the header name early, so then it stays.
        const TFormEdit* topEdit = at[0];
        if (top.role == TFormNameRole::Class && topEdit && !topEdit->remove &&
            headerName == UpperCaseAZ(nameBytes(form, top)) && topEdit->newName.find('\0') == std::string::npos)
            headerName = UpperCaseAZ(topEdit->newName);
        result.reserve(walk.headerName + headerName.size() + 7 + stream.size() + form.size() - walk.streamEnd);
        result.append(form.substr(0, walk.headerName));
        result += headerName;
        result += '\0';
        result.append(form.substr(walk.headerName + walk.headerNameLength + 1, 2));  // the flags
        // The size is taken from the new stream, because the walk uses it as the stream's limit
        // and a stale value would make it fail.
        appendLE(result, static_cast<std::uint32_t>(stream.size()), 4);
        result += stream;
        result.append(form.substr(walk.streamEnd));
    } else {
        result = std::move(stream);
    }

    // The result must read back as expected before anyone writes it.
    const TFormWalk again = WalkForm(result);
    if (!again.understood || again.names.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TFormName& n = again.names[i];
        if (n.role != expected[i].role || nameBytes(result, n) != expected[i].bytes) return false;
    }
    out = std::move(result);
    return true;
}

// --- TFormWriter -------------------------------------------------------------------

TFormWriter& TFormWriter::put(char c) {
    stream_ += c;
    return *this;
}

// The length goes out as a single byte, so a name reads back whole only up to 255 bytes.
void TFormWriter::name(std::string_view s) {
    stream_ += static_cast<char>(s.size() & 0xFF);
    stream_.append(s);
}

// Writes the 0 that closes the innermost open object's property list, once: at its first child or,
// without children, at its end.
void TFormWriter::endProperties() {
    if (!propertiesEnded_.empty() && !propertiesEnded_.back()) {
        stream_ += '\0';
        propertiesEnded_.back() = true;
    }
}

// Starting a child closes the parent's property list, so the parent's properties must be written
// before its first child. childPos goes out only when the prefix has bit 2.
TFormWriter& TFormWriter::BeginObject(std::string_view className, std::string_view component, std::uint8_t prefix,
                                      std::int32_t childPos) {
    endProperties();
    if (prefix) {
        stream_ += static_cast<char>(prefix);
        if (prefix & 2) Int(childPos);
    }
    name(className);
    name(component);
    propertiesEnded_.push_back(false);
    return *this;
}

// The last 0 ends the list of children, so an object without any ends in two zeros. There must be
// an open object, as the stack is popped unconditionally.
TFormWriter& TFormWriter::EndObject() {
    endProperties();
    propertiesEnded_.pop_back();
    return put('\0');
}

// Must be followed by one value, since the walk reads a value right after each property name.
TFormWriter& TFormWriter::Property(std::string_view n) {
    name(n);
    return *this;
}

// Picks the smallest of the three sizes integer() reads: 127 gives 02 7F, 128 gives 03 80 00, and
// -129 gives 03 7F FF.
TFormWriter& TFormWriter::Int(std::int32_t v) {
    const int size = v >= -128 && v <= 127 ? 1 : v >= -32768 && v <= 32767 ? 2 : 4;
    stream_ += static_cast<char>(size == 1 ? 2 : size == 2 ? 3 : 4);
    appendLE(stream_, static_cast<std::uint32_t>(v), size);
    return *this;
}

TFormWriter& TFormWriter::String(std::string_view s) {
    put('\x06').name(s);
    return *this;
}

TFormWriter& TFormWriter::Ident(std::string_view s) {
    put('\x07').name(s);
    return *this;
}

TFormWriter& TFormWriter::Bool(bool v) { return put(v ? '\x09' : '\x08'); }

TFormWriter& TFormWriter::Binary(std::string_view data) {
    put('\x0A');
    appendLE(stream_, static_cast<std::uint32_t>(data.size()), 4);
    stream_.append(data);
    return *this;
}

// An empty element would write a 0 and so read back as the end of the set.
TFormWriter& TFormWriter::Set(const std::vector<std::string>& elements) {
    put('\x0B');
    for (const std::string& e : elements) name(e);
    return put('\0');
}

TFormWriter& TFormWriter::BeginList() { return put('\x01'); }
TFormWriter& TFormWriter::EndList() { return put('\0'); }
TFormWriter& TFormWriter::BeginCollection() { return put('\x0E'); }

// The item's properties follow this call and EndItem closes them with a 0. They do not touch
// propertiesEnded_, which tracks objects alone.
TFormWriter& TFormWriter::Item(bool withIndex, std::int32_t index) {
    if (withIndex) Int(index);
    return put('\x01');
}

TFormWriter& TFormWriter::EndItem() { return put('\0'); }
TFormWriter& TFormWriter::EndCollection() { return put('\0'); }

// The bytes go out as given, so for a counted type they must already include the count.
TFormWriter& TFormWriter::Raw(std::uint8_t type, std::string_view bytes) {
    put(static_cast<char>(type));
    stream_.append(bytes);
    return *this;
}

// Objects still open are not closed here; each BeginObject needs its EndObject first for the
// stream to read back.
std::string TFormWriter::Form() const { return stream_; }

// Puts the header around the same stream. The size covers the stream without trailing, which
// matches the limit the walk derives from it.
std::string TFormWriter::Form(std::string_view headerName, std::string_view trailing) const {
    std::string out = "\xFF\x0A";
    // The 0 is added by itself because appending a literal stops at its first 0 byte.
    out += '\0';
    out.append(headerName);
    out += '\0';
    out += "\x30\x10";  // the flags: moveable, pure
    appendLE(out, static_cast<std::uint32_t>(stream_.size()), 4);
    out += stream_;
    out.append(trailing);
    return out;
}
