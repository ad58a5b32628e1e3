// The pinned output bytes: every golden case is converted and saved as the
// program does it, and each output must hash as the golden table says.
//
//   golden_tests                  checks every case (ctest runs one a test)
//   golden_tests --golden-write   converts every case, says what changed
//                                 against the table and rewrites it; the
//                                 regenerate script runs this
//   --golden-keep=DIR             where the outputs of the last rewrite are
//                                 kept (<build>/golden-outputs by default),
//                                 so that a later failure can name the very
//                                 byte that differs
//   --golden-table=PATH           another table than tests/golden/outputs.txt
#include "golden_cases.h"
#include "golden_table.h"
#include "sha256.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Defaults come from build-time macros. main may replace table and keep through --golden-table and
// --golden-keep before any test runs.
struct GoldenPaths {
    std::string table = ZEM_GOLDEN_TABLE;
    std::string pictures = ZEM_PICTURES_DIR;
    std::string keep = ZEM_GOLDEN_KEEP;
};
GoldenPaths g_paths;

// Printed after each failing case, and once more at the end when at least three cases failed.
const char kHint[] =
    "When many golden cases differ at once, a changed order of floating-point operations is the likely cause: a "
    "compiler option such as -ffp-contract=fast, -ffast-math or -Ofast, another compiler, or another maths "
    "library. Otherwise the change altered what the program writes: make sure that it should, then run "
    "tests/golden/regenerate.sh, which rewrites the table and says what changed.";

// For keep "/b/golden-outputs", case "a-case" and output "sc5", the path is
// "/b/golden-outputs/a-case.sc5", the same name iWriteTable writes under.
std::string sKeptPath(const std::string &caseName, const std::string &outputName)
{
    return g_paths.keep + "/" + caseName + "." + outputName;
}

// The pinned bytes themselves when the last rewrite kept them and they are
// still what the table pins.
bool bKeptBytes(const std::string &caseName, const std::string &outputName, const PinnedOutput &pinned,
                std::vector<uint8_t> *bytes)
{
    // An empty keep path means no kept outputs are looked for.
    if (g_paths.keep.empty())
        return false;
    *bytes = readFileBytes(sKeptPath(caseName, outputName));
    // A kept file that no longer hashes as pinned is refused, so a byte is never named against
    // bytes the table does not pin.
    return bMatchesPinned(pinned, *bytes);
}

// The error output is three doubles in 24 bytes and is always kept whole, so its old values can be
// shown beside the new ones. %.17g prints enough digits to tell any two doubles apart.
std::string sDifference(const std::string &caseName, const PinnedOutput &pinned, const GoldenOutput &produced)
{
    std::vector<uint8_t> kept;
    const bool haveKept = bKeptBytes(caseName, produced.name, pinned, &kept);
    std::string text = sDescribeDifference(pinned, produced, haveKept ? &kept : nullptr);
    if (produced.name == "error" && produced.bytes.size() == 3 * sizeof(double) &&
        pinned.bytes.size() == produced.bytes.size()) {
        double now[3], then[3];
        memcpy(now, produced.bytes.data(), sizeof(now));
        memcpy(then, pinned.bytes.data(), sizeof(then));
        char values[256];
        snprintf(values, sizeof(values), "; ColorError now (%.17g, %.17g, %.17g), pinned (%.17g, %.17g, %.17g)",
                 now[0], now[1], now[2], then[0], then[1], then[2]);
        text += values;
    }
    return text;
}

// Where the produced bytes of failing outputs go, made on the first failure
// and left for the developer to look at.
std::string sDumpFolder()
{
    // Made once per process and shared by every failing case. If mkdtemp fails, the name stays
    // empty and the next call tries again.
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/zemgolden.XXXXXX";
        if (const char *made = mkdtemp(pattern))
            folder = made;
    }
    return folder;
}

// Writes the produced bytes of a differing output there; says where.
std::string sDump(const std::string &caseName, const GoldenOutput &output)
{
    const std::string folder = sDumpFolder();
    if (folder.empty() || !writeFileBytes(folder + "/" + caseName + "." + output.name, output.bytes))
        return "The produced bytes could not be written to a temporary folder.";
    return "The produced bytes of the outputs that differ are in " + folder + "/" + caseName + ".<output>.";
}

const GoldenTable &oTable()
{
    // The table is read only on the first call. A failed read is reported again in every test that
    // calls this, and the empty table then shows every output as not pinned.
    static GoldenTable table;
    static std::string error;
    static const bool read = table.bRead(g_paths.table, &error);
    if (!read)
        ADD_FAILURE() << "the golden table cannot be used: " << error
                      << ". Run tests/golden/regenerate.sh to write it.";
    return table;
}

// Counted across the parameterised tests and read by FloatingPointHint after all of them have run.
int g_checkedCases = 0;
int g_failedCases = 0;

// Said once at the end of a run that checked many cases and saw many differ.
class FloatingPointHint : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Three or more failing cases count as many; fewer get only the hint in each case's own
        // failure.
        if (g_failedCases >= 3)
            printf("\n%d of the %d golden cases checked differ. %s\n\n", g_failedCases, g_checkedCases, kHint);
    }
};

// The parameter is an index into kGoldenCases, from 0 to kGoldenCaseCount - 1.
class Golden : public ::testing::TestWithParam<size_t> {};

TEST_P(Golden, OutputsAreAsPinned)
{
    const GoldenCase &c = kGoldenCases[GetParam()];
    g_checkedCases++;
    const GoldenTable &table = oTable();
    // Each case converts into its own fresh temporary folder; an empty path means the folder could
    // not be made.
    TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::vector<GoldenOutput> outputs = oRunGoldenCase(c, g_paths.pictures, scratch.path());

    // One failure for the case, listing every output that is not as pinned.
    std::string problems;
    std::vector<const GoldenOutput *> differing;
    std::set<std::string> produced;
    for (const GoldenOutput &output : outputs) {
        // A failure output carries the message of a case that could not run. Outputs after it are
        // not looked at, and any pinned output not yet seen is then listed below as not produced.
        if (output.name == "failure") {
            problems += "\n  " + std::string(output.bytes.begin(), output.bytes.end());
            break;
        }
        produced.insert(output.name);
        const PinnedOutput *pinned = table.poFind(c.name, output.name);
        if (!pinned) {
            problems += "\n  " + output.name + ": nothing is pinned for it";
        } else if (!bMatchesPinned(*pinned, output.bytes)) {
            problems += "\n  " + output.name + ": " + sDifference(c.name, *pinned, output);
            // Named because a changed source makes every later output of the case differ too.
            if (output.name == "source")
                problems += " (the picture read or generated before any conversion: its reader or its maker changed, "
                            "and what follows differs for that reason)";
            differing.push_back(&output);
        }
    }
    for (const GoldenEntry &entry : table.entries())
        if (entry.caseName == c.name && !produced.count(entry.outputName))
            problems += "\n  " + entry.outputName + ": pinned, but not produced";
    if (problems.empty())
        return;
    // Counted once per case, however many of its outputs differ.
    g_failedCases++;
    std::string dumped;
    // Each differing output's bytes go to the dump folder. The message is the same for all of
    // them, so keeping the last one is enough.
    for (const GoldenOutput *output : differing)
        dumped = sDump(c.name, *output);
    ADD_FAILURE() << "case " << c.name << " is not as the golden table pins it:" << problems << "\n"
                  << (dumped.empty() ? "" : dumped + "\n") << kHint;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// for example, "a-case" gives "a_case".
std::string sCaseTestName(const ::testing::TestParamInfo<size_t> &info)
{
    std::string name = kGoldenCases[info.param].name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::Range<size_t>(0, kGoldenCaseCount), sCaseTestName);

TEST(GoldenTable, PinsOnlyCasesThatExist)
{
    std::set<std::string> names;
    // Two cases with one name would share table lines, so a repeat fails here.
    for (size_t i = 0; i < kGoldenCaseCount; i++)
        EXPECT_TRUE(names.insert(kGoldenCases[i].name).second) << "two cases named " << kGoldenCases[i].name;
    for (const GoldenEntry &entry : oTable().entries())
        EXPECT_TRUE(names.count(entry.caseName))
            << "the table pins " << entry.caseName << ", which is no case; run tests/golden/regenerate.sh";
}

// The hash that every pinned value rests on, against the published
// vectors, fed whole and in pieces that straddle the 64-byte blocks.
TEST(Sha256, GivesThePublishedDigests)
{
    // The messages are empty, short, 56 and 112 bytes (each needing an extra padding block), and a
    // million bytes running through many blocks.
    const struct {
        std::string message;
        const char *digest;
    } vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE("message of " + std::to_string(v.message.size()) + " bytes");
        EXPECT_EQ(sSha256Hex(v.message.data(), v.message.size()), v.digest);
        Sha256 pieces;
        size_t at = 0;
        // Steps run 1, 4, 13, 40, 24, 73, 26 and so on, staying within 1..97. Pieces are therefore
        // both smaller and larger than a 64-byte block and start at varying offsets; the last
        // piece is cut to what is left. The empty message adds nothing, so only the finish is
        // checked.
        for (size_t step = 1; at < v.message.size(); step = step * 3 % 97 + 1) {
            const size_t n = step < v.message.size() - at ? step : v.message.size() - at;
            pieces.vAdd(v.message.data() + at, n);
            at += n;
        }
        EXPECT_EQ(pieces.sFinishHex(), v.digest);
    }
}

// A changed output is described by where it first differs, from the chunk
// hashes alone or to the byte with the old bytes at hand.
TEST(GoldenTable, NamesWhereAnOutputFirstDiffers)
{
    // Byte i is i*7 mod 256, so byte 5000 is 35000 mod 256 = 184 (0xb8), and flipping its low bit
    // gives 0xb9.
    std::vector<uint8_t> before(10000);
    for (size_t i = 0; i < before.size(); i++)
        before[i] = static_cast<uint8_t>(i * 7);
    const PinnedOutput pinned = oPinOutput(before);
    // 256-byte chunks would give 40 chunks, more than the 32 allowed, while 512 gives 20.
    EXPECT_EQ(pinned.chunkSize, 512u);
    GoldenOutput after;
    after.name = "sc5";
    after.bytes = before;
    after.bytes[5000] ^= 1;
    EXPECT_FALSE(bMatchesPinned(pinned, after.bytes));
    // Without the old bytes only the chunk can be named: chunk 9, starting at 9 * 512 = 4608.
    EXPECT_EQ(sDescribeDifference(pinned, after, nullptr), "first differing byte within bytes 4608..5119");
    EXPECT_EQ(sDescribeDifference(pinned, after, &before), "first differing byte 5000: pinned 0xb8, now 0xb9");
    after.rowBytes = 300;
    after.pixelBytes = 3;
    EXPECT_EQ(sDescribeDifference(pinned, after, &before),
              "first differing byte 5000 (pixel x 66, y 16 from the top, channel 2): pinned 0xb8, now 0xb9");

    GoldenOutput longer;
    longer.name = "tav";
    longer.bytes = before;
    longer.bytes.push_back(0);
    // Every pinned chunk matches, so only the added byte differs.
    EXPECT_EQ(sDescribeDifference(pinned, longer, nullptr),
              "length 10001, pinned 10000; the first 10000 bytes are as pinned");

    const std::vector<uint8_t> small = {1, 2, 3};
    GoldenOutput changed;
    changed.name = "palette";
    changed.bytes = {1, 2, 4};
    // Three bytes are kept whole, so the byte is named even with no expected bytes given.
    EXPECT_EQ(sDescribeDifference(oPinOutput(small), changed, nullptr),
              "first differing byte 2: pinned 0x03, now 0x04");
}

// A table survives being written and read back, whole and chunked outputs
// alike.
TEST(GoldenTable, ReadsBackWhatItWrote)
{
    TempDir folder;
    GoldenTable written;
    // One output of each form: three bytes kept whole, 3000 bytes chunked into 12 chunks of 256,
    // and an empty one.
    written.vAdd("a-case", "error", oPinOutput({9, 8, 7}));
    written.vAdd("a-case", "sc5", oPinOutput(std::vector<uint8_t>(3000, 5)));
    written.vAdd("b-case", "empty", oPinOutput({}));
    ASSERT_TRUE(written.bWrite(folder.file("table.txt")));
    GoldenTable read;
    std::string error;
    ASSERT_TRUE(read.bRead(folder.file("table.txt"), &error)) << error;
    ASSERT_EQ(read.entries().size(), 3u);
    EXPECT_TRUE(bMatchesPinned(*read.poFind("a-case", "error"), {9, 8, 7}));
    EXPECT_EQ(read.poFind("a-case", "error")->bytes, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_TRUE(bMatchesPinned(*read.poFind("a-case", "sc5"), std::vector<uint8_t>(3000, 5)));
    EXPECT_EQ(read.poFind("a-case", "sc5")->chunks, written.poFind("a-case", "sc5")->chunks);
    EXPECT_TRUE(bMatchesPinned(*read.poFind("b-case", "empty"), {}));
    // A case that exists, paired with an output it does not have, gives null.
    EXPECT_EQ(read.poFind("b-case", "sc5"), nullptr);

    ASSERT_TRUE(writeFileBytes(folder.file("bad.txt"), {'a', ' ', 'b', ' ', '1', '\n'}));
    EXPECT_FALSE(read.bRead(folder.file("bad.txt"), &error));
    EXPECT_NE(error.find("bad.txt:1"), std::string::npos) << error;
}

// --golden-write: converts every case, reports each output that is new,
// changed or gone against the table, keeps the outputs and rewrites the
// table. Nothing is rewritten when a case fails to run. The report comes
// after everything that the conversions print.
int iWriteTable()
{
    std::string report;
    GoldenTable old;
    std::string error;
    // A missing or unreadable table is not fatal here; the comparison runs against an empty one.
    if (!old.bRead(g_paths.table, &error))
        report += "No table to compare with (" + error + "): every output is new.\n";
    // The keep folder is made when absent; an existing one is reused and its files are
    // overwritten.
    if (!g_paths.keep.empty())
        mkdir(g_paths.keep.c_str(), 0755);

    // One scratch folder serves every case, unlike the tests, which make one per case.
    TempDir scratch;
    GoldenTable table;
    int changed = 0, added = 0, gone = 0;
    std::set<std::string> changedCases, names;
    for (size_t i = 0; i < kGoldenCaseCount; i++) {
        const GoldenCase &c = kGoldenCases[i];
        names.insert(c.name);
        const std::vector<GoldenOutput> outputs = oRunGoldenCase(c, g_paths.pictures, scratch.path());
        std::set<std::string> produced;
        for (const GoldenOutput &output : outputs) {
            const std::string what = std::string(c.name) + " " + output.name;
            // The report so far is printed with the failure, and the table is not written. Outputs
            // already kept for earlier outputs stay in place.
            if (output.name == "failure") {
                printf("%scase %s: %s\nThe table is left as it was.\n", report.c_str(), c.name,
                       std::string(output.bytes.begin(), output.bytes.end()).c_str());
                return 1;
            }
            produced.insert(output.name);
            const PinnedOutput *before = old.poFind(c.name, output.name);
            if (!before) {
                report += "new      " + what + " (" + std::to_string(output.bytes.size()) + " bytes)\n";
                added++;
                changedCases.insert(c.name);
            } else if (!bMatchesPinned(*before, output.bytes)) {
                report += "changed  " + what + ": " + sDifference(c.name, *before, output) + "\n";
                changed++;
                changedCases.insert(c.name);
            }
            // Every produced output is pinned afresh, changed or not, so the new table holds
            // exactly this run's outputs in case and output order.
            table.vAdd(c.name, output.name, oPinOutput(output.bytes));
            if (!g_paths.keep.empty() && !writeFileBytes(sKeptPath(c.name, output.name), output.bytes))
                report += "cannot keep " + sKeptPath(c.name, output.name) + "\n";
        }
        // Outputs the old table pinned for this case that were not produced this time.
        for (const GoldenEntry &entry : old.entries())
            if (entry.caseName == c.name && !produced.count(entry.outputName)) {
                report += "gone     " + entry.caseName + " " + entry.outputName + "\n";
                gone++;
                changedCases.insert(c.name);
            }
    }
    // Lines of cases that no longer exist. The new table omits them because it is built only from
    // this run.
    for (const GoldenEntry &entry : old.entries())
        if (!names.count(entry.caseName)) {
            report += "gone     " + entry.caseName + " " + entry.outputName + " (no such case)\n";
            gone++;
        }
    printf("\n%s", report.c_str());
    // When nothing is new, changed or gone, the table file is left untouched, though the kept
    // outputs were written again.
    if (changed + added + gone == 0) {
        printf("No output changed: the table %s is as it was.\n", g_paths.table.c_str());
        return 0;
    }
    if (!table.bWrite(g_paths.table)) {
        printf("Cannot write %s.\n", g_paths.table.c_str());
        return 1;
    }
    printf("%d changed, %d new, %d gone, in %zu of %zu cases; rewrote %s\n", changed, added, gone,
           changedCases.size(), kGoldenCaseCount, g_paths.table.c_str());
    // Fires when more than a quarter of the cases changed, counting cases with only new or gone
    // outputs, provided at least one output changed. With 40 cases, 11 changed cases (44 > 40)
    // print the hint.
    if (changed > 0 && changedCases.size() * 4 > kGoldenCaseCount)
        printf("Many cases changed: if no change to the conversions explains it, a changed order of "
               "floating-point operations (compiler options, compiler, maths library) is the likely cause.\n");
    return 0;
}

// Takes only "name=value". For "--golden-keep=/x" the value is "/x"; "--golden-keeper=/x" and a
// bare "--golden-keep" do not match and are left for the test framework.
bool bTakeOption(const char *arg, const char *name, std::string *value)
{
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = arg + n + 1;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool write = false;
    int kept = 1;
    // The program's own options are dropped by moving the other arguments down in argv, so the
    // test framework never sees them. argv[0] stays in place.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--golden-write") == 0)
            write = true;
        else if (!bTakeOption(argv[i], "--golden-keep", &g_paths.keep) &&
                 !bTakeOption(argv[i], "--golden-table", &g_paths.table))
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Writing mode runs no tests at all.
    if (write)
        return iWriteTable();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new FloatingPointHint);
    return RUN_ALL_TESTS();
}
