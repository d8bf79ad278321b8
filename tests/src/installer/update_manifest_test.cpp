/*
 * Tests how the launcher reads, verifies and stores updates: the manifest text, its signature and
 * expiry, and the two record files in the game folder. Malformed texts are mainly made from kGood
 * by changing one piece with replaced(), so a refusal can be traced to that piece. The signature
 * tests run the openssl program, with keys in one folder that the whole suite shares. The record
 * tests write a file, compare its exact bytes and read it back, then put broken files and symbolic
 * links in its place.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/FileHandle.h"
#include "src/installer/FileDigest.h"
#include "src/installer/InstalledVersion.h"
#include "src/installer/PendingUpdate.h"
#include "src/installer/UpdateKey.h"
#include "src/installer/UpdateManifest.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace engine::extension;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

const std::string kDigestHex = "3f1a9c0e5b7d2468ace013579bdf2468ace013579bdf2468ace013579bdf0a1b";
// The order of the lines is part of the format. The expected reasons below quote line numbers
// counted from 1, and replaced() searches for exact pieces of this text, so a change here has to
// be carried into the case tables.
const std::string kGood =
    "lornfell-update 1\n"
    "version 2\n"
    "package /vivizizov/1982/lorn_v2.zip\n"
    "size 128561199\n"
    "sha256 " +
    kDigestHex +
    "\n"
    "expires 2027-01-15T00:00:00Z\n";
// 20833 whole days of 86400 seconds after the start of 1970. It must change together with the last
// line of kGood.
constexpr int64_t kGoodExpires = 1799971200;  // 2027-01-15T00:00:00Z

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
// calling test carries on.
void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string sourceDir() {
    // Without the variable, the tests have to be started from the source root for
    // scripts/sign-update.sh to be found.
    const char* source = std::getenv("LORNFELL_SOURCE_DIR");
    return source ? source : ".";
}

// Changes the first occurrence only. A piece that is not found fails the test, because the
// unchanged text would otherwise make a case check something other than what it says.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Two Ed25519 keys made with openssl once for the whole run.
class UpdateManifestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held by pointer so that the folder is made when the suite starts and deleted in
        // TearDownTestSuite, not during static initialisation and exit.
        keys_ = new TempDir("lornfell-update-keys");
        // The tests verify against "studio"; "other" gives signatures that are well formed but
        // belong to a different key.
        for (const char* name : {"studio", "other"}) {
            run("openssl genpkey -algorithm ed25519 -out '" + keys_->file(std::string(name) + ".pem") + "'");
        }
    }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
    }

    static std::string keyFile(const std::string& name) { return keys_->file(name + ".pem"); }

    static Ed25519PublicKey publicKey(const std::string& name) {
        const std::string der = keys_->file(name + ".der");
        run("openssl pkey -in '" + keyFile(name) + "' -pubout -outform DER -out '" + der + "'");
        const std::string bytes = readFile(der);
        Ed25519PublicKey key{};
        EXPECT_GE(bytes.size(), key.size());
        // The DER form of an Ed25519 public key is a short fixed header followed by the 32 raw key
        // bytes, so the key is the tail of the file.
        std::copy(bytes.end() - key.size(), bytes.end(), key.begin());
        return key;
    }

    // Each call overwrites the same message and signature files. The signature is returned as
    // bytes, so earlier results stay valid after the next call.
    static std::string sign(const std::string& name, const std::string& text) {
        const std::string message = keys_->file("message.txt");
        writeFile(message, text);
        // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
        run("openssl pkeyutl -sign -rawin -inkey '" + keyFile(name) + "' -in '" + message + "' -out '" +
            message + ".sig'");
        return readFile(message + ".sig");
    }

    static TempDir* keys_;
};

TempDir* UpdateManifestTest::keys_ = nullptr;

TEST(UpdateKeyTest, AcceptsExactly64HexDigitsInEitherCase) {
    const std::string lower = "00ff10a0" + std::string(56, 'b');
    const std::optional<Ed25519PublicKey> key = parseUpdateKey(lower);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0x00);
    EXPECT_EQ((*key)[1], 0xff);
    EXPECT_EQ((*key)[2], 0x10);
    EXPECT_EQ((*key)[31], 0xbb);
    // Upper-case digits must give the same 32 bytes, so the two parsed keys compare equal.
    EXPECT_EQ(parseUpdateKey("00FF10A0" + std::string(56, 'B')), key);
    // Four of these are exactly 64 characters long or hold 64 digits plus one character: a non-hex
    // "g", a leading space, a trailing line break and a "0x" prefix. A check of the length alone
    // or of the digits alone would let some of them through.
    for (const std::string& bad :
         {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(62, 'a') + "g0",
          " " + std::string(63, 'a'), std::string(64, 'a') + "\n", "0x" + std::string(62, 'a')}) {
        EXPECT_FALSE(parseUpdateKey(bad)) << bad;
    }
}

TEST(UpdateManifestParseTest, ReadsEveryFieldOfAGoodManifest) {
    std::string why;
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(kGood, &why);
    ASSERT_TRUE(manifest) << why;
    EXPECT_EQ(manifest->version, 2u);
    EXPECT_EQ(manifest->packagePath, "/vivizizov/1982/lorn_v2.zip");
    EXPECT_EQ(manifest->size, 128561199u);
    // The manifest holds the digest as bytes; turning it back into hex also checks hexDigest.
    EXPECT_EQ(hexDigest(manifest->sha256), kDigestHex);
    EXPECT_EQ(manifest->expires, kGoodExpires);
}

// The conversion is the calendar's own arithmetic; these are the values
// Python's calendar.timegm gives, and the text that goes back into reasons.
TEST(UpdateManifestParseTest, ConvertsExpiryTimesAsUtc) {
    struct Case {
        const char* text;
        int64_t seconds;
    };
    // The values sit on the edges of the calendar: a leap day, the day after February in 2000 (a
    // century year that is a leap year), one second before 1970, which must come out as -1, and
    // the last second of a four-digit year.
    for (const Case& c : {Case{"2027-01-15T00:00:00Z", 1799971200}, Case{"2028-02-29T23:59:59Z", 1835481599},
                          Case{"2000-03-01T00:00:00Z", 951868800}, Case{"1969-12-31T23:59:59Z", -1},
                          Case{"9999-12-31T23:59:59Z", 253402300799}}) {
        std::string why;
        const std::optional<UpdateManifest> manifest =
            UpdateManifest::parse(replaced(kGood, "2027-01-15T00:00:00Z", c.text), &why);
        ASSERT_TRUE(manifest) << c.text << ": " << why;
        EXPECT_EQ(manifest->expires, c.seconds) << c.text;
        // The way back must give the identical text, since refusals quote the time in this form.
        EXPECT_EQ(manifestTimeText(c.seconds), c.text);
    }
}

TEST(UpdateManifestParseTest, RefusesEveryMalformation) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // the start of *why
    };
    const std::vector<Case> cases = {
        {"empty", "", "line 1: missing"},
        {"missing size line", replaced(kGood, "size 128561199\n", ""),
         "line 4: \"size ...\" expected, found \"sha256\""},
        {"missing last line", replaced(kGood, "expires 2027-01-15T00:00:00Z\n", ""), "line 6: missing"},
        {"no final line break", kGood.substr(0, kGood.size() - 1), "line 6: does not end in a line break"},
        {"extra line", kGood + "note hello\n", "line 7: unexpected text"},
        {"extra empty line", kGood + "\n", "line 7: unexpected text"},
        {"wrong order",
         replaced(replaced(kGood, "version 2\n", ""), "size 128561199\n", "size 128561199\nversion 2\n"),
         "line 2: \"version ...\" expected, found \"package\""},
        {"bad tag", replaced(kGood, "lornfell-update 1", "lornfell-update 2"), "line 1: format version"},
        {"other tag", replaced(kGood, "lornfell-update 1", "update 1"),
         "line 1: \"lornfell-update ...\" expected"},
        {"unknown key", replaced(kGood, "size ", "bytes "), "line 4: \"size ...\" expected"},
        {"carriage return", replaced(kGood, "version 2\n", "version 2\r\n"),
         "line 2: holds a carriage return"},
        {"trailing space", replaced(kGood, "version 2\n", "version 2 \n"), "line 2:"},
        {"two spaces", replaced(kGood, "version 2", "version  2"), "line 2:"},
        {"no value", replaced(kGood, "version 2", "version"), "line 2: has no value"},
        {"version 0", replaced(kGood, "version 2", "version 0"), "line 2: version 0"},
        {"leading zero", replaced(kGood, "version 2", "version 02"), "line 2: version \"02\""},
        {"sign", replaced(kGood, "version 2", "version +2"), "line 2:"},
        {"version overflow", replaced(kGood, "version 2", "version 18446744073709551616"), "line 2:"},
        {"size overflow", replaced(kGood, "size 128561199", "size 99999999999999999999"), "line 4:"},
        {"size 0", replaced(kGood, "size 128561199", "size 0"), "line 4:"},
        {"relative path", replaced(kGood, "/vivizizov/1982/lorn_v2.zip", "vivizizov/lorn_v2.zip"), "line 3:"},
        {"dot dot", replaced(kGood, "/vivizizov/1982/", "/vivizizov/../"), "line 3:"},
        {"double slash", replaced(kGood, "/vivizizov/1982/", "/vivizizov//"), "line 3:"},
        {"space in path", replaced(kGood, "lorn_v2.zip", "lorn v2.zip"), "line 3:"},
        {"query", replaced(kGood, "lorn_v2.zip", "lorn_v2.zip?x=1"), "line 3:"},
        {"folder path", replaced(kGood, "lorn_v2.zip", ""), "line 3:"},
        {"path too long", replaced(kGood, "lorn_v2.zip", std::string(510, 'a')), "line 3:"},
        {"upper-case digest", replaced(kGood, "3f1a", "3F1A"), "line 5:"},
        {"short digest", replaced(kGood, "3f1a", "3f1"), "line 5:"},
        {"non-hex digest", replaced(kGood, "3f1a", "3f1g"), "line 5:"},
        {"February 30", replaced(kGood, "2027-01-15", "2027-02-30"), "line 6:"},
        {"February 29 outside a leap year", replaced(kGood, "2027-01-15", "2027-02-29"), "line 6:"},
        {"month 13", replaced(kGood, "2027-01-15", "2027-13-15"), "line 6:"},
        {"hour 24", replaced(kGood, "T00:00:00Z", "T24:00:00Z"), "line 6:"},
        {"second 60", replaced(kGood, "T00:00:00Z", "T00:00:60Z"), "line 6:"},
        {"missing Z", replaced(kGood, "T00:00:00Z", "T00:00:00"), "line 6:"},
        {"offset", replaced(kGood, "T00:00:00Z", "T00:00:00+01:00"), "line 6:"},
        {"date only", replaced(kGood, "2027-01-15T00:00:00Z", "2027-01-15"), "line 6:"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(UpdateManifest::parse(c.text, &why)) << c.what;
        // rfind with position 0 tries the start of the text only, so this asks whether the reason
        // begins as expected. The end of the message may be reworded freely.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.what << ": " << why;
    }
    // The longest path allowed still passes.
    const std::string longest = "/" + std::string(511, 'a');
    // The slash and 511 letters make 512 characters. Passing nullptr also shows that a caller may
    // leave out the reason.
    EXPECT_TRUE(UpdateManifest::parse(replaced(kGood, "/vivizizov/1982/lorn_v2.zip", longest), nullptr));
}

TEST_F(UpdateManifestTest, VerifiesTheSignatureThenTheExpiry) {
    const Ed25519PublicKey key = publicKey("studio");
    const std::string signature = sign("studio", kGood);
    std::string why;
    const std::optional<UpdateManifest> manifest =
        verifiedManifest(kGood, signature, key, kGoodExpires - 1, &why);
    ASSERT_TRUE(manifest) << why;
    EXPECT_EQ(manifest->version, 2u);

    // The expiry second itself is already too late: the manifest is valid while now is less than
    // expires.
    EXPECT_FALSE(verifiedManifest(kGood, signature, key, kGoodExpires, &why));
    EXPECT_EQ(why, "the manifest expired at 2027-01-15T00:00:00Z");

    std::string tampered = kGood;
    // Turns the size 128561199 into 228561199. The text still parses, so the signature is what has
    // to catch the change.
    tampered[tampered.find("size 1") + 5] = '2';
    const std::string unparsable = "hello\n";
    struct Case {
        const char* what;
        std::string text;
        std::string signature;
        const char* reason;
    };
    // An Ed25519 signature is 64 bytes, so 63 is one short. In the last case the signature is
    // right for the text, and the reason must therefore come from the parser.
    const std::vector<Case> cases = {
        {"another key's signature", kGood, sign("other", kGood),
         "the manifest's signature does not verify: "},
        {"a tampered byte", tampered, signature, "the manifest's signature does not verify: "},
        {"a truncated signature", kGood, signature.substr(0, 63),
         "the manifest's signature does not verify: "},
        {"no signature", kGood, "", "the manifest's signature does not verify: "},
        {"a signed text that does not parse", unparsable, sign("studio", unparsable), "line 1: "},
    };
    for (const Case& c : cases) {
        // Clears the expiry message from above, so a reason found below was set by this call.
        why.clear();
        // With the time at 0 no case here can be refused for its expiry.
        EXPECT_FALSE(verifiedManifest(c.text, c.signature, key, 0, &why)) << c.what;
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.what << ": " << why;
    }
}

// The studio's script end to end: its key, its manifest and signature, read
// back by the launcher's check.
TEST_F(UpdateManifestTest, SigningScriptMakesManifestsTheLauncherAccepts) {
    TempDir work("lornfell-sign-update");
    const std::string script = sourceDir() + "/scripts/sign-update.sh";
    const std::string keyHex = work.file("key.hex");
    // keygen writes the private key to the named file and prints the public key as hex, which is
    // caught in key.hex.
    run("'" + script + "' keygen '" + work.file("key.pem") + "' >'" + keyHex + "'");
    struct stat info;
    ASSERT_EQ(stat(work.file("key.pem").c_str(), &info), 0);
    // The mask drops the file type bits. The private key may be read and written by its owner and
    // by nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string printed = readFile(keyHex);
    ASSERT_FALSE(printed.empty());
    // parseUpdateKey refuses 64 digits followed by a line break.
    printed.pop_back();  // the line break
    const std::optional<Ed25519PublicKey> key = parseUpdateKey(printed);
    ASSERT_TRUE(key) << printed;

    const std::string package = work.file("lorn_v7.zip");
    writeFile(package, testsupport::patternBytes(100000));
    // The arguments are the key, the version, the package to measure and hash, its path on the
    // host, the lifetime in days and the output file. The signature goes beside the output with
    // ".sig" added.
    run("'" + script + "' manifest '" + work.file("key.pem") + "' 7 '" + package +
        "' /vivizizov/1982/lorn_v7.zip 30 '" + work.file("lorn_update.txt") + "' >/dev/null");
    const std::string text = readFile(work.file("lorn_update.txt"));
    // Read after the script has run, so the expiry may lie slightly less than 30 days ahead of it.
    const int64_t now = static_cast<int64_t>(time(nullptr));
    std::string why;
    const std::optional<UpdateManifest> manifest =
        verifiedManifest(text, readFile(work.file("lorn_update.txt.sig")), *key, now, &why);
    ASSERT_TRUE(manifest) << why << "\n" << text;
    EXPECT_EQ(manifest->version, 7u);
    EXPECT_EQ(manifest->packagePath, "/vivizizov/1982/lorn_v7.zip");
    EXPECT_EQ(manifest->size, 100000u);
    // Allows a day on either side of the 30 days, or 2592000 seconds, so neither the script's
    // running time nor rounding within a day matters.
    EXPECT_GT(manifest->expires, now + 29 * 86400);
    EXPECT_LE(manifest->expires, now + 31 * 86400);
    engine::FileHandle file = engine::FileHandle::open(package, engine::FileHandle::Mode::Read);
    // Hashes the package again with the launcher's own code, so the script and the launcher must
    // agree on the digest.
    EXPECT_EQ(sha256OfFile(file), manifest->sha256);

    // key.pem exists from the first keygen, so this second call has to end with a failure status.
    EXPECT_NE(std::system(("'" + script + "' keygen '" + work.file("key.pem") + "' 2>/dev/null").c_str()), 0)
        << "an existing key is never replaced";
}

TEST(InstalledVersionTest, RoundTripsWithAndWithoutADigest) {
    TempDir folder("lornfell-installed");
    std::string why;
    // A missing record is an ordinary state: version 0 and no digest, with the reason saying so.
    InstalledVersion absent = readInstalledVersion(folder.folder(), &why);
    EXPECT_EQ(absent.version, 0u);
    EXPECT_FALSE(absent.sha256);
    EXPECT_NE(why.find("absent"), std::string::npos) << why;

    InstalledVersion installed;
    // The largest 64-bit unsigned value, which would not survive a signed or narrower type on the
    // way out or back.
    installed.version = 18446744073709551615u;
    installed.sha256 = UpdateManifest::parse(kGood, nullptr)->sha256;
    ASSERT_TRUE(writeInstalledVersion(folder.folder(), installed, &why)) << why;
    // Compares the raw file, because a round trip alone would miss a change of format made to both
    // writer and reader.
    EXPECT_EQ(readFile(folder.file(".lornfell-installed")),
              "version 18446744073709551615\nsha256 " + kDigestHex + "\n");
    InstalledVersion read = readInstalledVersion(folder.folder());
    EXPECT_EQ(read.version, installed.version);
    EXPECT_EQ(read.sha256, installed.sha256);
    // A finished write leaves nothing behind under the .new name.
    EXPECT_FALSE(fs::exists(folder.file(".lornfell-installed.new")));

    // Writing over a longer record must leave no trace of its sha256 line.
    ASSERT_TRUE(writeInstalledVersion(folder.folder(), InstalledVersion{3, std::nullopt}, &why)) << why;
    EXPECT_EQ(readFile(folder.file(".lornfell-installed")), "version 3\n");
    read = readInstalledVersion(folder.folder());
    EXPECT_EQ(read.version, 3u);
    EXPECT_FALSE(read.sha256);
}

TEST(InstalledVersionTest, AMalformedRecordReadsAsNotInstalled) {
    TempDir folder("lornfell-installed");
    // Reading is as strict as for the manifest: final line break required, no leading zero, sign,
    // carriage return, extra line or changed order. One bad digest line discards the version too,
    // so "version 3" with the digest "abc" reads as version 0.
    for (const std::string& text :
         {std::string(), std::string("version 3"), std::string("version 03\n"), std::string("version 3\r\n"),
          std::string("version -3\n"), "version 3\nsha256 " + kDigestHex,
          std::string("version 3\nsha256 abc\n"), "version 3\nsha256 " + kDigestHex + "\nextra\n",
          std::string("sha256 x\nversion 3\n"), std::string(20000, '7')}) {
        writeFile(folder.file(".lornfell-installed"), text);
        std::string why;
        const InstalledVersion read = readInstalledVersion(folder.folder(), &why);
        EXPECT_EQ(read.version, 0u) << text;
        EXPECT_FALSE(read.sha256) << text;
        EXPECT_NE(why.find(".lornfell-installed"), std::string::npos) << text << ": " << why;
    }
}

TEST(PendingUpdateTest, KeepsTheManifestTextUntilRemoved) {
    TempDir folder("lornfell-pending");
    std::string why;
    // Filled beforehand to show that reading clears it when there is no record, which is how a
    // caller tells "none" from "unreadable".
    why = "unchanged?";
    EXPECT_FALSE(readPendingUpdate(folder.folder(), &why));
    EXPECT_EQ(why, "") << "none is nothing wrong";
    // Removing a record that does not exist counts as success.
    EXPECT_TRUE(removePendingUpdate(folder.folder(), &why)) << why;

    // Expired long ago: the record is not about freshness.
    const std::string old = replaced(kGood, "2027-01-15", "2001-01-15");
    ASSERT_TRUE(writePendingUpdate(folder.folder(), old, &why)) << why;
    EXPECT_EQ(readFile(folder.file(".lornfell-pending-update")), old);
    const std::optional<UpdateManifest> pending = readPendingUpdate(folder.folder(), &why);
    ASSERT_TRUE(pending) << why;
    EXPECT_EQ(pending->packagePath, "/vivizizov/1982/lorn_v2.zip");
    EXPECT_EQ(hexDigest(pending->sha256), kDigestHex);

    // The text is parsed before anything is written, so a refusal leaves the earlier record in
    // place.
    EXPECT_FALSE(writePendingUpdate(folder.folder(), "version 3\n", &why));
    EXPECT_NE(why.find("line 1"), std::string::npos) << why;
    EXPECT_EQ(readFile(folder.file(".lornfell-pending-update")), old) << "a refused text loses nothing";

    // Goes round writePendingUpdate to put a broken record on disk; reading has to parse it again
    // and name the bad line.
    writeFile(folder.file(".lornfell-pending-update"), replaced(kGood, "size 128561199", "size x"));
    EXPECT_FALSE(readPendingUpdate(folder.folder(), &why));
    EXPECT_NE(why.find("line 4"), std::string::npos) << why;

    // Removal does not depend on the record being readable.
    EXPECT_TRUE(removePendingUpdate(folder.folder(), &why)) << why;
    EXPECT_FALSE(fs::exists(folder.file(".lornfell-pending-update")));
}

// Someone who can put a link in the game folder must not get the launcher to
// write through it or read from it: writing replaces the link, reading one
// fails.
TEST(LauncherRecordTest, ALinkAtTheRecordNameIsNeverFollowed) {
    TempDir folder("lornfell-records");
    TempDir elsewhere("lornfell-elsewhere");
    const std::string target = elsewhere.file("precious");
    // A valid installed record on purpose: if the link were followed, the version would read as 9
    // and not 0.
    const std::string precious = "version 9\n";
    writeFile(target, precious);
    // The .new names are linked as well, since a write that opened one of them through its link
    // would change the target.
    for (const char* name : {".lornfell-installed", ".lornfell-installed.new", ".lornfell-pending-update",
                             ".lornfell-pending-update.new"}) {
        fs::create_symlink(target, folder.file(name));
    }
    std::string why;
    EXPECT_EQ(readInstalledVersion(folder.folder(), &why).version, 0u);
    EXPECT_FALSE(readPendingUpdate(folder.folder(), &why));

    ASSERT_TRUE(writeInstalledVersion(folder.folder(), InstalledVersion{4, std::nullopt}, &why)) << why;
    ASSERT_TRUE(writePendingUpdate(folder.folder(), kGood, &why)) << why;
    EXPECT_EQ(readFile(target), precious);
    for (const char* name : {".lornfell-installed", ".lornfell-pending-update"}) {
        // symlink_status looks at the name itself, where status would follow a link and report the
        // target's type.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file(name)))) << name;
    }
    EXPECT_EQ(readInstalledVersion(folder.folder()).version, 4u);
    EXPECT_TRUE(readPendingUpdate(folder.folder()));

    // The write above left a regular file, so a link is put back to test removal on one.
    fs::remove(folder.file(".lornfell-pending-update"));
    fs::create_symlink(target, folder.file(".lornfell-pending-update"));
    ASSERT_TRUE(removePendingUpdate(folder.folder(), &why)) << why;
    EXPECT_TRUE(fs::exists(target));
    // Asks about the link itself; the target still exists, so a check that followed links could
    // not tell what was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.file(".lornfell-pending-update"))));
}

}  // namespace
