// The walk of a binary form stream and the applier of name edits: every name
// found with its role and extent, forms the walk must not take for understood,
// and edits that must give exactly the form written with the changes, or leave
// the bytes alone.
#include <gtest/gtest.h>

#include <utility>

#include "multireplace/FormStream.h"

namespace {

using Role = TFormNameRole;

// The names of a walk as (role, bytes).
std::vector<std::pair<Role, std::string>> namesOf(const std::string& form, const TFormWalk& w) {
    std::vector<std::pair<Role, std::string>> out;
    // A name's offset points at its length byte, so the characters begin one byte later. Without
    // the cast, a length above 127 would come out negative where char is signed, and substr would
    // take it for a huge count.
    for (const TFormName& n : w.names)
        out.emplace_back(n.role, form.substr(n.offset + 1, static_cast<unsigned char>(form[n.offset])));
    return out;
}

// A form with every kind of value, a child with a prefix, and a collection.
TFormWriter everyValue() {
    // The values are picked to tell cases apart: -300 does not fit a signed byte, 100000 does not
    // fit 16 bits, the list holds an empty string, and the binary value holds 06 and Table1, bytes
    // that look just like a name but must not be reported as one.
    TFormWriter w;
    w.BeginObject("TForm1", "Form1")
        .Property("Left").Int(-300)
        .Property("Tag").Int(100000)
        .Property("Caption").String("Hello")
        .Property("Color").Ident("clBtnFace")
        .Property("Visible").Bool(true)
        .Property("Font.Style").Set({"fsBold", "fsItalic"})
        .Property("Items.Strings").BeginList().String("a").String("").String("b").EndList()
        .Property("Data").Binary(std::string("\x06Table1\0", 8))
        .Property("Width").Raw(5, std::string(10, '\x01'))
        .Property("Columns").BeginCollection()
            .Item().Property("Title").String("One").EndItem()
            .Item(true, 7).Property("Title").String("Two").EndItem()
        .EndCollection()
        .BeginObject("TTable", "Table1", 0xF2, 3)
            .Property("Active").Bool(false)
        .EndObject()
        .EndObject();
    return w;
}

// Names in the order of the stream, so a value follows the property it belongs to. Numbers,
// Booleans, binary and raw values have no entry of their own, but the empty string in the list
// does.
const std::vector<std::pair<Role, std::string>> kEveryValueNames = {
    {Role::Class, "TForm1"},       {Role::Component, "Form1"},    {Role::Property, "Left"},
    {Role::Property, "Tag"},       {Role::Property, "Caption"},   {Role::StringValue, "Hello"},
    {Role::Property, "Color"},     {Role::IdentValue, "clBtnFace"}, {Role::Property, "Visible"},
    {Role::Property, "Font.Style"}, {Role::SetElement, "fsBold"}, {Role::SetElement, "fsItalic"},
    {Role::Property, "Items.Strings"}, {Role::StringValue, "a"},  {Role::StringValue, ""},
    {Role::StringValue, "b"},      {Role::Property, "Data"},      {Role::Property, "Width"},
    {Role::Property, "Columns"},   {Role::Property, "Title"},     {Role::StringValue, "One"},
    {Role::Property, "Title"},     {Role::StringValue, "Two"},    {Role::Class, "TTable"},
    {Role::Component, "Table1"},   {Role::Property, "Active"},
};

TEST(FormWalk, FindsEveryNameWithItsRoleAndEachPropertysEnd) {
    const std::string form = everyValue().Form();
    const TFormWalk w = WalkForm(form);
    ASSERT_TRUE(w.understood);
    EXPECT_FALSE(w.hasHeader);
    EXPECT_EQ(w.streamEnd, form.size());
    EXPECT_EQ(namesOf(form, w), kEveryValueNames);
    // The list, the collection and the child object stand side by side one level inside the form,
    // which gives 2. An item of the collection adds no level, or the count would be 3.
    EXPECT_EQ(w.depth, 2);
    // A property reaches to its value's end: the next property's name, or the
    // end of the property list.
    const TFormName* items = nullptr;
    for (const TFormName& n : w.names)
        if (n.role == Role::Property && form.compare(n.offset + 1, 13, "Items.Strings") == 0) items = &n;
    ASSERT_NE(items, nullptr);
    // A property's end is the offset of the next name's length byte, here the 4 of Data. The
    // literal is split because D and a are hex digits and would be taken into the escape.
    EXPECT_EQ(form.compare(items->end, 5, "\x04" "Data"), 0);
    EXPECT_EQ(w.NameAt(items->offset), items);
    EXPECT_EQ(w.NameAt(items->offset + 1), nullptr);
}

TEST(FormWalk, HeaderSizeAndTrailingBytes) {
    const TFormWriter writer = everyValue();
    const std::string stream = writer.Form();
    const std::string form = writer.Form("TFORM1", std::string("\0\0pad", 5));
    const TFormWalk w = WalkForm(form);
    ASSERT_TRUE(w.understood);
    EXPECT_TRUE(w.hasHeader);
    EXPECT_EQ(form.substr(w.headerName, w.headerNameLength), "TFORM1");
    EXPECT_EQ(w.streamStart, 3u + 7u + 2u + 4u);
    EXPECT_EQ(w.streamEnd - w.streamStart, stream.size());
    EXPECT_EQ(namesOf(form, w), kEveryValueNames);
}

TEST(FormWalk, FormsThatAreNotUnderstood) {
    const std::string good = everyValue().Form();
    std::string deep;
    {
        TFormWriter nested;
        nested.BeginObject("T", "a").Property("P");
        for (int i = 0; i < 256; ++i) nested.BeginList();
        for (int i = 0; i < 256; ++i) nested.EndList();
        deep = nested.EndObject().Form();
    }
    std::string wrongSize = everyValue().Form("TFORM1");
    // Byte 12 is the first of the size field: 3 bytes, 7 for the name with its zero, and 2 more
    // come before it. Changing it leaves the stream whole but at odds with its header.
    wrongSize[12] = static_cast<char>(wrongSize[12] + 1);
    // The cut string keeps its length byte 5 but only He of Hello; the binary length, low byte
    // first, is 2147483647; the count 9 leaves out the zero that would close the header's name.
    const struct Case {
        const char* what;
        std::string form;
    } cases[] = {
        {"a text form", "object Form1: TForm1\r\n  Left = 8\r\nend\r\n"},
        {"empty", ""},
        {"an unknown value type", TFormWriter().BeginObject("T", "a").Property("P").Raw(22, "").EndObject().Form()},
        {"a string past the end", good.substr(0, good.find("Hello") + 2)},
        {"bytes after the object", good + "x"},
        {"a binary length past the end", TFormWriter().BeginObject("T", "a").Property("P").Raw(10, "\xff\xff\xff\x7f").EndObject().Form()},
        {"a header whose size is wrong", wrongSize},
        {"a header without its name's end", std::string("\xff\x0a\x00TFORM1", 9)},
        {"a collection item without its list byte", TFormWriter().BeginObject("T", "a").Property("P").Raw(14, std::string("\x02\x01\x05", 3)).EndObject().Form()},
        {"lists nested 257 deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TFormWalk w = WalkForm(c.form);
        EXPECT_FALSE(w.understood);
        // A walk that fails gives no names at all, not even those that stand before the damage.
        EXPECT_TRUE(w.names.empty());
    }
    // Every cut of a good form is a damaged one.
    for (std::size_t n = 0; n < good.size(); ++n) ASSERT_FALSE(WalkForm(good.substr(0, n)).understood) << n;
    // 256 levels are allowed: the object and 255 lists.
    TFormWriter nested;
    nested.BeginObject("T", "a").Property("P");
    for (int i = 0; i < 255; ++i) nested.BeginList();
    for (int i = 0; i < 255; ++i) nested.EndList();
    const TFormWalk w = WalkForm(nested.EndObject().Form());
    EXPECT_TRUE(w.understood);
    EXPECT_EQ(w.depth, 256);
}

// The offset of the n-th name with these bytes.
std::uint32_t offsetOf(const std::string& form, const TFormWalk& w, const std::string& name, int nth = 0) {
    // The length byte is compared as well, so a longer name with the same beginning is no match.
    // The countdown stands last in the condition and runs on full matches alone: with nth 1,
    // Table1 passes over the component and finds the value of DataSet.
    for (const TFormName& n : w.names)
        if (form.compare(n.offset + 1, name.size(), name) == 0 &&
            static_cast<unsigned char>(form[n.offset]) == name.size() && nth-- == 0)
            return n.offset;
    ADD_FAILURE() << "no name " << name;
    return 0;
}

// The table's name is written twice, as the component's name and as the value of DataSet, so a
// renaming takes two edits. Called with the new names, this gives the expected form.
TFormWriter smallForm(const std::string& table, const std::string& source, bool withItems) {
    TFormWriter w;
    w.BeginObject("TForm1", "Form1").Property("Caption").String("Main");
    if (withItems) w.Property("Items.Strings").BeginList().String("a").String("").String("b").EndList();
    w.Property("Left").Int(8)
        .BeginObject("TTable", table).Property("Active").Bool(true).EndObject()
        .BeginObject("TDataSource", source).Property("DataSet").Ident(table).EndObject()
        .EndObject();
    return w;
}

// Offsets refer to the form before any edit, and the list of edits runs upwards through it.
// Comparing with a freshly written form also checks the length bytes: Table1 goes from 6 to 8,
// DataSource1 from 11 to 2.
TEST(FormEdits, ReplacementsAndDeletionsGiveTheFormWrittenWithThem) {
    const std::string form = smallForm("Table1", "DataSource1", true).Form();
    const TFormWalk w = WalkForm(form);
    ASSERT_TRUE(w.understood);
    std::string out;
    // Longer and shorter names, and a property whose list holds an empty string.
    ASSERT_TRUE(ApplyFormEdits(form, w,
                               {{offsetOf(form, w, "Items.Strings"), true, ""},
                                {offsetOf(form, w, "Table1"), false, "wwTable1"},
                                {offsetOf(form, w, "DataSource1"), false, "DS"},
                                {offsetOf(form, w, "Table1", 1), false, "wwTable1"}},
                               out));
    EXPECT_EQ(out, smallForm("wwTable1", "DS", false).Form());
    // No edit gives the form back.
    ASSERT_TRUE(ApplyFormEdits(form, w, {}, out));
    EXPECT_EQ(out, form);
}

TEST(FormEdits, HeaderSizeAndName) {
    const std::string form = smallForm("Table1", "DataSource1", false).Form("TFORM1", "rest");
    const TFormWalk w = WalkForm(form);
    ASSERT_TRUE(w.understood);
    std::string out;
    // The edit names the class in the stream alone. The header's TFORM1 is the same name in
    // capitals, so it has to follow, the size has to grow, and the bytes after the stream have to
    // stay.
    ASSERT_TRUE(ApplyFormEdits(form, w, {{offsetOf(form, w, "TForm1"), false, "TMainWindow"}}, out));
    TFormWriter expected;
    expected.BeginObject("TMainWindow", "Form1").Property("Caption").String("Main").Property("Left").Int(8)
        .BeginObject("TTable", "Table1").Property("Active").Bool(true).EndObject()
        .BeginObject("TDataSource", "DataSource1").Property("DataSet").Ident("Table1").EndObject()
        .EndObject();
    EXPECT_EQ(out, expected.Form("TMAINWINDOW", "rest"));
    // A header name that is not the class's stays.
    const std::string other = smallForm("Table1", "DataSource1", false).Form("MAIN", "");
    const TFormWalk wo = WalkForm(other);
    ASSERT_TRUE(ApplyFormEdits(other, wo, {{offsetOf(other, wo, "TForm1"), false, "TMainWindow"}}, out));
    // MAIN is kept, but the size in the header still changes: TMainWindow is five bytes longer
    // than TForm1.
    EXPECT_EQ(out, expected.Form("MAIN"));
}

TEST(FormEdits, RefusedEditsLeaveTheBytes) {
    const std::string form = smallForm("Table1", "DataSource1", true).Form();
    const TFormWalk w = WalkForm(form);
    const std::uint32_t table = offsetOf(form, w, "Table1");
    const std::uint32_t dataSet = offsetOf(form, w, "DataSet");
    const std::uint32_t ident = offsetOf(form, w, "Table1", 1);
    // A length is one byte, so 255 is the most it can hold; a zero there would end the list of
    // properties or children; and 240 characters would give the length F0, which reads as a prefix
    // like the F2 in everyValue. The ident lies within the extent of DataSet, so removing the
    // property already takes it away.
    const struct Case {
        const char* what;
        std::vector<TFormEdit> edits;
    } cases[] = {
        {"not at a name", {{table + 1, false, "x"}}},
        {"a removal of a name that is no property", {{table, true, ""}}},
        {"a name of 256 bytes", {{table, false, std::string(256, 'x')}}},
        {"out of order", {{ident, false, "a"}, {table, false, "b"}}},
        {"an edit inside a removed property", {{dataSet, true, ""}, {ident, false, "x"}}},
        {"a property name made empty", {{dataSet, false, ""}}},
        {"a child's class name made empty", {{offsetOf(form, w, "TTable"), false, ""}}},
        {"a class name read as a prefix", {{offsetOf(form, w, "TTable"), false, std::string(0xF0, 'T')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The junk shows that a refusal still sets out, which must end up holding the unchanged
        // form and not its former content.
        std::string out = "junk";
        EXPECT_FALSE(ApplyFormEdits(form, w, c.edits, out));
        EXPECT_EQ(out, form);
    }
    std::string out;
    EXPECT_FALSE(ApplyFormEdits("object", WalkForm("object"), {}, out));
    EXPECT_EQ(out, "object");
}

}  // namespace
