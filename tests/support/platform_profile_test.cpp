// Our INI store against the platform's own private-profile functions, on the same files.
#include "support_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// One lookup put to both stores. Each file in kFiles and each written case is checked against the
// whole kQueries list, so a pair a file lacks still exercises the default path there.
struct Query {
    const char *section, *key;
};

// Every section and key the cases below ask for, including absent ones.
const Query kQueries[] = {
    {"S", "k"}, {"s", "K"}, {"S", "j"}, {"S", "a"}, {"S", "c"}, {"S", "missing"}, {"T", "k"}, {"T", "b"},
    {"Missing", "k"}, {"S", "novalue"}, {"S", ";c"}, {"S", "#h"}, {"S", "my key"}, {"S", ""}, {"", "top"},
    {"S", "q1"}, {"S", "q2"}, {"S", "q3"}, {"S", "q4"}, {"S", "q5"}, {"S", "q6"}, {"S", "q7"},
    {"S", "i1"}, {"S", "i2"}, {"S", "i3"}, {"S", "i4"}, {"S", "i5"}, {"S", "i6"}, {"S", "i7"}, {"S", "i8"},
    {"S", "i9"}, {"S", "i10"}, {"S", "i11"}, {"S", "i12"}, {"S", "i13"}, {"S", "i14"}, {"S", "i15"},
    {"S", "i16"}, {"S", "i17"}, {"S", "i18"}, {"S", "i19"}, {"S", "i20"}, {"S", "long"},
    {"S", "high"}, {"S", "eq"}, {"S", "tab"}, {"S", "last"}, {"Spaced", "k"}, {"Open", "k"}, {"Trail", "k"},
    {"S2", "k"}, {"]S", "k"}, {"S", "i21"}, {"S", "i22"}, {"S", "i23"}, {"S", "i24"}, {"S", "i25"},
    {"S", "i26"}, {"S", "i27"}, {"S", "i28"}, {"S] [x", "k"}, {"T]", "k"}, {"T", "c"}, {"[T", "k"}, {"S", "[k"},
};

// Each row is a failure label and the exact bytes of one file. WriteText writes in binary, so CR
// LF, LF-only, CR-only and missing final line ends all reach both readers unchanged.
const char *const kFiles[][2] = {
    {"basic", "[S]\r\nk=value\r\nj = spaced \r\nempty=\r\n[T]\r\nb=2\r\n"},
    {"LF line ends and no final line end", "[S]\nk=lf\nj=2\n[T]\nk=t"},
    {"CR line ends", "[S]\rk=cr\rj=2\r[T]\rk=3\r"},
    {"header variants",
     "[ Spaced ]\r\nk=1\r\n  [Open\r\nk=2\r\n[Trail] after\r\nk=3\r\n]S\r\nk=4\r\n\t[S2]\t\r\nk=5\r\n"},
    {"repeated section and key", "[S]\r\na=1\r\na=first?\r\n[T]\r\nb=2\r\n[S]\r\nc=3\r\na=9\r\n"},
    {"keys before any section", "top=1\r\n[S]\r\nk=2\r\n"},
    {"lines that are not entries", "[S]\r\nnovalue\r\n;c=comment\r\n#h=hash\r\nmy key = 7\r\n=nokey\r\nk=8\r\n"},
    // Wine drops the last character of a quoted value exactly one character shorter than the
    // buffer; the size rule lets it fit, and we copy it whole, so no quoted value here has that length.
    {"quotes", "[S]\r\nq1=\"double\"\r\nq2='single'\r\nq3=\"mixed'\r\nq4=\"\r\nq5=\"\"\r\nq6= \" in  \" \r\n"
               "q7=\"a\"b\"\r\n"},
    {"integers", "[S]\r\ni1=15\r\ni2=-1\r\ni3=+7\r\ni4=12abc\r\ni5=abc\r\ni6=0x1F\r\ni7=\r\ni8= 42\r\n"
                 "i9=4294967295\r\ni10=99999999999\r\ni11=-2147483648\r\ni12=\"5\"\r\ni13=- 3\r\ni14=007\r\n"
                 "i15=-0x10\r\ni16=0X1f\r\ni17=0x\r\ni18=0xg\r\ni19=010\r\ni20= '-12' \r\n"
                 "i21=0b101\r\ni22=-0b11\r\ni23=0o17\r\ni24=\" 15\"\r\ni25=0B1\r\ni26=' -0x1f'\r\n"
                 "i27=0b2\r\ni28=0o\r\n"},
    {"keys without a value", "[S]\r\nk\r\nk=after\r\nnovalue \r\nnovalue=5\r\ni1\r\ni1=3\r\nj=1\r\n"},
    {"headers run to their last bracket", "[S] [x]\r\nk=1\r\n[T]]\r\nk=2\r\nc=3\r\n[T\r\nk=4\r\n[S]\r\n[k\r\n"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\r\nk=bom\r\nj=2\r\n[T]\r\nk=3\r\n"},
    {"UTF-8 byte-order mark before keys of no section", "\xEF\xBB\xBFtop=1\r\n[S]\r\nk=2\r\n"},
    {"long value, high bytes, equals and tabs",
     "[S]\r\nlong=0123456789012345678901234567890123456789\r\nhigh=\x80\x9a\xfc\x40\xa3\xac\xff\r\n"
     "eq=a=b=c\r\n\ttab\t=\tt v\t\r\nlast=end"},
    {"empty file", ""},
    {"blank lines only", "\r\n\r\n  \r\n"},
};

// Owns one TempFolder per test, removed with its case files when the fixture ends. It also keeps a
// counter that NewFile turns into a fresh file name.
class PlatformProfile : public testing::Test {
protected:
    // A new name for every file: the platform may keep what it read of a name.
    std::string NewFile(const std::string &content)
    {
        // next++ yields case0.ini, case1.ini and so on. The folder belongs to this test alone, so
        // names only need to differ within one test.
        std::string path = folder.File("case" + std::to_string(next++) + ".ini");
        suptest::WriteText(path, content);
        return path;
    }

    // What both stores read from path, for every query; each mismatch becomes one line.
    void ExpectSameReads(const std::string &path, const std::string &label)
    {
        HvConfig ours;
        // Init must return 1 before any read. ASSERT_EQ inside a void helper returns from this
        // helper only, so the calling loop still goes on to the next file.
        ASSERT_EQ(1, ours.Init(path.c_str(), 1));
        // Size 1 leaves room for the terminator alone, 5 cuts most values, and 260 fits each value
        // in kFiles. The defaults let the comparison cover whatever each store does with a
        // default's trailing spaces and with an empty default.
        const DWORD sizes[] = {1, 5, 260};
        const char *defaults[] = {"dflt", "dflt  ", ""};
        std::string mismatches;
        for (const Query &q : kQueries) {
            std::string where = "[" + std::string(q.section) + "] " + q.key;
            for (DWORD size : sizes) {
                for (const char *fallback : defaults) {
                    char theirs[260], mine[260];
                    // Both buffers are filled with '#' first. A terminator that a store fails to
                    // write then shows as '#' instead of matching by chance.
                    memset(theirs, '#', sizeof theirs);
                    memset(mine, '#', sizeof mine);
                    DWORD theirCount = GetPrivateProfileStringA(q.section, q.key, fallback, theirs, size, path.c_str());
                    size_t myCount = ours.GetString(q.section, q.key, fallback, mine, size);
                    // Compares the returned characters plus the one byte after them, which must be
                    // the terminator. For example, a count of 4 compares 5 bytes. Since the count
                    // stays below size, this never reads past the 260-byte buffers.
                    std::string a(theirs, theirCount + 1), b(mine, myCount + 1);
                    if (theirCount != myCount || a != b)
                        mismatches += where + " size " + std::to_string(size) + " default '" + fallback +
                                      "': platform " + Shown(a) + ", ours " + Shown(b) + "\n";
                }
            }
            // GetPrivateProfileIntA returns UINT. The cast lets a negative entry such as i2=-1
            // compare against GetInt's int. The default 77 tells an absent key apart from a value
            // that parses to 0.
            int theirInt = int(GetPrivateProfileIntA(q.section, q.key, 77, path.c_str()));
            int myInt = ours.GetInt(q.section, q.key, 77);
            if (theirInt != myInt)
                mismatches += where + " as integer: platform " + std::to_string(theirInt) + ", ours " +
                              std::to_string(myInt) + "\n";
        }
        // All mismatch lines land in one expectation per file: 65 queries times 9 string reads
        // plus one integer read each, i.e. 650 comparisons. The file's label goes with the
        // failure.
        EXPECT_EQ("", mismatches) << label;
    }

    // Wraps the text in quotes and prints bytes below 0x20 and from 0x7F up as \xNN. This makes
    // the terminator, CR, LF and high bytes visible in a failure; for example, "ab" plus its
    // terminator shows as "ab\x00".
    static std::string Shown(const std::string &text)
    {
        std::string shown = "\"";
        for (unsigned char c : text) {
            char hex[8];
            // Taking each byte as unsigned char makes 0xFF print as \xff. A signed char would
            // reach %02x as -1 and print ffffffff.
            snprintf(hex, sizeof hex, c < 0x20 || c >= 0x7F ? "\\x%02x" : "%c", c);
            shown += hex;
        }
        return shown + "\"";
    }

    suptest::TempFolder folder;
    int next = 0;
};

TEST_F(PlatformProfile, ReadsTheSameFromEveryFile)
{
    // Each file gets a new name; its label from the table is reported with any mismatch.
    for (const auto &file : kFiles)
        ExpectSameReads(NewFile(file[1]), file[0]);
}

// A null key removes the whole section and a null value removes the key, as the platform writer
// treats them. The removals case relies on both.
struct Write {
    const char *section, *key, *value;
};

// Each case starts two copies of the same initial text: the platform writes one, ours the other.
// The test then compares batch against one-by-one writes, each store's reads of both files, and
// the platform's reads of both files.
TEST_F(PlatformProfile, FilesWrittenByEitherReadTheSameByBoth)
{
    struct Case {
        const char *name, *initial;
        std::vector<Write> writes;
    };
    // Its 300 characters exceed the 260-byte buffer in ExpectSameReads, so cut-off reads of a
    // written value are compared too. The 400-byte buffers of the last loop hold it whole.
    const std::string longValue(300, 'x');
    const Case cases[] = {
        {"new file", "", {{"S", "k", "v"}, {"S", "j", "w"}, {"T", "k", "x"}, {"S", "k", "replaced"}}},
        {"comments and blank lines kept",
         "; top\r\n[S]\r\n; inside\r\nk=1\r\n\r\n[T]\r\nb=2\r\n",
         {{"S", "j", "new"}, {"T", "b", "3"}, {"S", "k", "-1"}, {"U", "k", "15"}}},
        {"LF file without final line end", "[S]\nk=1", {{"S", "j", "2"}, {"S", "k", "3"}, {"T", "k", "4"}}},
        {"names in other case", "[S]\r\nK=1\r\n", {{"s", "k", "2"}, {"S", "J", "3"}, {"s", "j", "4"}}},
        {"a key without a value takes the value", "[S]\r\nk \r\nk=old\r\nj\r\n", {{"S", "k", "new"}, {"S", "a", "1"}}},
        {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\nk=1\r\n", {{"S", "k", "2"}, {"S", "j", "3"}, {"T", "k", "4"}}},
        {"removals", "[S]\r\na=1\r\nk=2\r\n\r\n[T]\r\nb=2\r\n[S]\r\nk=9\r\nc=1\r\n[T]\r\nc=4\r\n",
         {{"S", "a", nullptr}, {"T", nullptr, nullptr}, {"S", "missing", nullptr}, {"U", nullptr, nullptr},
          {"T", "k", "5"}, {"S", nullptr, nullptr}}},
        {"values as written",
         "",
         {{"S", "high", "\x80\x9a\xfc\x40\xa3\xac\xff"}, {"S", "q1", "\"quoted\""}, {"S", "j", " spaced "},
          {"S", "a", ""}, {"S", "eq", "a=b"}, {"S", "i1", "-2147483648"}, {"S", "long", longValue.c_str()}}},
    };
    for (const Case &c : cases) {
        // Two files from the same initial text under different names, one per writer.
        std::string theirs = NewFile(c.initial);
        std::string mine = NewFile(c.initial);
        HvConfig ours;
        ASSERT_EQ(1, ours.Init(mine.c_str(), 1));
        std::vector<HvConfigChange> batch;
        for (const Write &w : c.writes) {
            // The platform's writer must report success for every write, removals included.
            EXPECT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, theirs.c_str())) << c.name;
            const HvConfigChange change = {w.section, w.key, w.value};
            // WriteString takes only a key with a value. A write with a null key or value goes
            // through WriteChanges as a single change instead. Nonzero counts as success either
            // way.
            EXPECT_NE(0, w.key && w.value ? ours.WriteString(w.section, w.key, w.value) : ours.WriteChanges(&change, 1))
                << c.name;
            // The same changes, in the same order, kept for the single-call check below.
            batch.push_back(change);
        }
        // All the changes at once give the same file as one after the other.
        std::string together = NewFile(c.initial);
        HvConfig once;
        ASSERT_EQ(1, once.Init(together.c_str(), 1));
        // One WriteChanges call with every change of the case, applied to a third copy of the
        // initial text.
        EXPECT_NE(0, once.WriteChanges(batch.data(), batch.size())) << c.name;
        // The batch must give a file byte for byte equal to the one written one change at a time.
        EXPECT_EQ(suptest::ReadText(mine), suptest::ReadText(together)) << c.name;
        // The all-null call makes the platform flush its cached copy of the file. Without it, the
        // reads below could see the file before the platform's writes reached disk.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, theirs.c_str());
        ExpectSameReads(theirs, std::string(c.name) + " (written by the platform)");
        // Our reader and the platform's must agree on each file, whichever store wrote it.
        ExpectSameReads(mine, std::string(c.name) + " (written by ours)");
        // Both files must also answer alike: copy ours under a fresh name for the platform to read.
        std::string mineText = suptest::ReadText(mine);
        std::string theirText = suptest::ReadText(theirs);
        // The platform reads our output through a name it has never read. Its answers then rest on
        // the bytes ours wrote alone.
        ExpectSameReads(NewFile(mineText), std::string(c.name) + " (ours, fresh name)");
        // Ours must end written lines with CR LF, even where the initial file used LF only or was
        // empty.
        EXPECT_NE(std::string::npos, mineText.find("\r\n")) << c.name;
        std::string tail = std::string(c.name) + "\n--- platform ---\n" + theirText + "\n--- ours ---\n" + mineText;
        // Every failure below then also shows both files' full text.
        SCOPED_TRACE(tail);
        // The platform reads both files with default "none", so a key present in one file and
        // absent from the other shows up as a mismatch.
        for (const Query &q : kQueries) {
            char a[400], b[400];
            GetPrivateProfileStringA(q.section, q.key, "none", a, sizeof a, theirs.c_str());
            GetPrivateProfileStringA(q.section, q.key, "none", b, sizeof b, mine.c_str());
            // EXPECT_STREQ compares up to the terminator; the fill beyond it plays no part here.
            EXPECT_STREQ(a, b) << c.name << ": [" << q.section << "] " << q.key;
        }
    }
}

}  // namespace
