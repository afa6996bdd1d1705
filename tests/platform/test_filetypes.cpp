/*
 * Builds small MIME databases in temporary folders and checks the extension-to-type and
 * type-to-description table that plat::ClassesRoot reads from them. The tests that need a full
 * database create a SystemMimeFolder, pass its folder to fromMimeFolders, and then ask for values
 * by key or go through the sorted list of key names. A folder has to be written before
 * fromMimeFolders is called on it, and the order of the folders passed decides which one wins. The
 * last test uses the shared instance instead and looks only at object identity.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/fixture.h"
#include "platform/filetypes.h"

namespace {

// Leaves the mime-type element open: typeFile puts the type name in place of %1, appends the body
// and adds the closing tag.
const char* kTypeHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<mime-type xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\" type=\"%1\">\n";

std::string typeFile(const std::string& type, const std::string& body) {
    return QString::fromLatin1(kTypeHeader).arg(QString::fromStdString(type)).toStdString() + body + "</mime-type>\n";
}

// A small database as the update tool leaves it: globs2 plus per-type files.
struct SystemMimeFolder {
    TempTree tree;
    SystemMimeFolder() {
        // Each line is weight, type and glob, with an optional cs flag for case-sensitive globs.
        // The entries are picked for their edge cases: *.dat appears twice with weights 50 and 70,
        // *.C and *.c differ in case only, and *.so.[0-9]*, *.tar.gz and README* are not a plain
        // dot and extension.
        tree.write("mime/globs2",
                   "# generated\n"
                   "80:text/html:*.html\n"
                   "60:text/x-python:*.py\n"
                   "55:text/x-longext:*.abcde\n"
                   "50:text/x-quad:*.abcd\n"
                   "50:text/plain:*.txt\n"
                   "50:text/x-c++src:*.C:cs\n"
                   "50:text/x-c++src:*.C\n"
                   "50:text/x-csrc:*.c:cs\n"
                   "50:text/x-csrc:*.c\n"
                   "50:application/x-bare:*.bare\n"
                   "50:application/x-sharedlib:*.so.[0-9]*\n"
                   "50:application/x-compressed-tar:*.tar.gz\n"
                   "50:text/x-readme:README*\n"
                   "50:application/x-weak:*.dat\n"
                   "70:application/x-strong:*.dat\n"
                   "40:text/x-python:*.pyw\n");
        tree.write("mime/text/plain.xml",
                   typeFile("text/plain",
                            "  <comment>plain text document</comment>\n"
                            "  <comment xml:lang=\"de\">einfaches Textdokument</comment>\n"));
        // The translated comment comes first here and second in plain.xml, so a reader that simply
        // took the first or the last comment would fail for one of the two.
        tree.write("mime/text/html.xml",
                   typeFile("text/html",
                            "  <comment xml:lang=\"fr\">document HTML</comment>\n"
                            "  <comment>HTML document</comment>\n"));
        tree.write("mime/text/x-quad.xml", typeFile("text/x-quad", "  <comment>Quad file</comment>\n"));
        tree.write("mime/text/x-csrc.xml", typeFile("text/x-csrc", "  <comment>C source code</comment>\n"));
        tree.write("mime/text/x-c++src.xml", typeFile("text/x-c++src", "  <comment>C++ source code</comment>\n"));
        // Has a glob but no comment, which gives a class key that exists without a description.
        tree.write("mime/application/x-bare.xml", typeFile("application/x-bare", "  <glob pattern=\"*.bare\"/>\n"));
        tree.write("mime/application/x-strong.xml",
                   typeFile("application/x-strong", "  <comment>Strong data</comment>\n"));
    }
    std::string dir() const { return tree.path("mime"); }
};

}  // namespace

TEST(ClassesRoot, ExtensionAndClassKeysFromTheDatabase) {
    SystemMimeFolder db;
    const auto root = plat::ClassesRoot::fromMimeFolders({db.dir()});
    struct Case {
        const char* key;
        // nullopt stands both for a key that does not exist and for one without a description.
        // application/x-bare is of the second kind: KeyNamesListEachKeyOnce expects it in the
        // list.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {".txt", "text/plain"},
        {".TXT", "text/plain"},  // lookups ignore case
        {"text/plain", "plain text document"},
        {"TEXT/PLAIN", "plain text document"},
        {"text/html", "HTML document"},  // the untranslated comment, wherever it stands
        {".abcd", "text/x-quad"},        // four characters: a key
        {".abcde", std::nullopt},        // five: none
        {"text/x-quad", "Quad file"},
        {".bare", "application/x-bare"},
        {"application/x-bare", std::nullopt},  // the class key has no description
        {".c", "text/x-csrc"},
        {".C", "text/x-c++src"},  // the glob file's case is kept
        {".dat", "application/x-strong"},  // the heavier glob wins
        {".pyw", "text/x-python"},
        {"*.txt", std::nullopt},  // keys are literal
        {"txt", std::nullopt},
        {".tar.gz", std::nullopt},
        {".gz", std::nullopt},
        {".so", std::nullopt},
        {"", std::nullopt},
        {".nothing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(root.defaultValue(c.key), c.value) << c.key;
}

TEST(ClassesRoot, KeyNamesListEachKeyOnce) {
    SystemMimeFolder db;
    const auto root = plat::ClassesRoot::fromMimeFolders({db.dir()});
    const auto& names = root.keyNames();
    // Compares exactly, unlike defaultValue, so it can tell .c from .C.
    auto has = [&](const std::string& k) { return std::find(names.begin(), names.end(), k) != names.end(); };
    for (const char* k : {".txt", ".html", ".abcd", ".py", ".pyw", ".bare", ".dat", ".c", "text/plain", "application/x-bare",
                          "text/x-longext", "text/x-readme"})
        EXPECT_TRUE(has(k)) << k;
    // .C is absent although defaultValue(".C") finds a type: the two spellings share one entry in
    // the list, and that entry is spelled .c.
    for (const char* k : {".abcde", "*.txt", ".tar.gz", ".C", ".so"}) EXPECT_FALSE(has(k)) << k;
    EXPECT_EQ(std::count(names.begin(), names.end(), ".txt"), 1);
    // Sorted without regard to case.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // is_sorted accepts equal neighbours, so a repeated key would pass here; the count of .txt
        // above is what catches it.
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
}

TEST(ClassesRoot, PackageSourcesAndEarlierFoldersFirst) {
    // The user's folder holds only package sources and overrides one glob and one description.
    TempTree user;
    // The old format has no weight field, just type and glob. *.txt is also claimed by text/plain
    // in the system folder, so the two folders compete for it.
    user.write("mime/globs", "# old format\ntext/x-mine:*.txt\ntext/x-mine:*.mine\n");
    // One package source describes several types, where the per-type files hold one each.
    // text/plain gets a new description but no glob, and text/x-silent gets neither.
    user.write("mime/packages/mine.xml",
               "<?xml version=\"1.0\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"text/x-mine\">\n"
               "    <comment xml:lang=\"de\">Meins</comment>\n"
               "    <comment>My own format</comment>\n"
               "    <glob pattern=\"*.mine\"/>\n"
               "  </mime-type>\n"
               "  <mime-type type=\"text/plain\">\n"
               "    <comment>Text as I call it</comment>\n"
               "  </mime-type>\n"
               "  <mime-type type=\"text/x-silent\"/>\n"
               "</mime-info>\n");
    SystemMimeFolder db;
    // The user's folder comes first and so wins for .txt and for the text/plain description. The
    // last folder was never created and must be passed over without an error.
    const auto root = plat::ClassesRoot::fromMimeFolders({user.path("mime"), db.dir(), user.path("missing")});
    EXPECT_EQ(root.defaultValue(".txt"), "text/x-mine");
    EXPECT_EQ(root.defaultValue(".mine"), "text/x-mine");
    EXPECT_EQ(root.defaultValue("text/x-mine"), "My own format");
    EXPECT_EQ(root.defaultValue("text/plain"), "Text as I call it");
    EXPECT_EQ(root.defaultValue("text/x-silent"), std::nullopt);
    // A key that the first folder does not mention still comes from the second.
    EXPECT_EQ(root.defaultValue(".abcd"), "text/x-quad");
}

TEST(ClassesRoot, EmptyWithoutADatabase) {
    TempTree empty;
    // The tree has no mime folder in it, so the result is an empty table and not a failure.
    const auto root = plat::ClassesRoot::fromMimeFolders({empty.path("mime")});
    EXPECT_TRUE(root.keyNames().empty());
    EXPECT_EQ(root.defaultValue(".txt"), std::nullopt);
}

TEST(ClassesRoot, InstanceIsBuiltOnce) {
    const auto& a = plat::ClassesRoot::instance();
    const auto& b = plat::ClassesRoot::instance();
    // Addresses are compared, not contents, so the outcome does not depend on which types the
    // machine running the test has installed.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a.keyNames(), &b.keyNames());
}
