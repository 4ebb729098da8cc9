// Reading a scene: files, streams and standard input, the bound on the size
// read, NUL bytes as they are read, and read errors with the system's reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "QOBSceneFile.h"
#include "QOBTestFolder.h"

namespace {
using namespace std::string_literals;

/// A file of the test's own, removed at the end of the test.
class TempFile {
 public:
  // The name comes from the running test, so an object of this class must be made inside a test
  // body, and two alive in one test would share a path. Binary mode writes the bytes as given,
  // which the cases with "\r\n" need on Windows.
  explicit TempFile(const std::string& iBytes) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name() + ".json";
    // A parameterized test has slashes in its names, which would read as folders: "Files/ReadTest"
    // and "IsRefusedWithThisLine/0" give "Files-ReadTest-IsRefusedWithThisLine-0.json".
    for (char& c : name)
      if (c == '/') c = '-';
    _path = QOBTestFolder() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before a test opens the path.
    std::ofstream(_path, std::ios::binary) << iBytes;
  }
  // A copy would remove the file when it goes, while the first object still names it.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove(_path, ignored);
  }
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

/// The line QOBLoadSceneFile refuses `iPath` with; "(accepted)" if it loads.
std::string MessageFor(const std::filesystem::path& iPath, std::size_t iMaxBytes = QOBSceneMaxBytes) {
  // Only a QOBSceneError becomes a message; another exception goes on to the test and fails it. No
  // expected message here is "(accepted)", so a scene that loads by mistake shows up as a
  // mismatch.
  try {
    QOBLoadSceneFile(iPath, iMaxBytes);
  } catch (const QOBSceneError& e) {
    return e.what();
  }
  return "(accepted)";
}

/// A scene file's bytes, the bound of the read, and the message after
/// "<path>: ".
struct ReadCase {
  const char* label;
  std::string bytes;
  std::size_t maxBytes;
  const char* message;
};

// GoogleTest finds this overload through the argument's namespace and prints the label for a
// parameter, not a dump of the struct.
void PrintTo(const ReadCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, IsRefusedWithThisLine) {
  const ReadCase& c = GetParam();
  const TempFile file(c.bytes);
  EXPECT_EQ(MessageFor(file.Path(), c.maxBytes), file.Path().string() + ": " + c.message);
}

// 200 KiB, or 204800 bytes: more than three chunks of 64 KiB, and more than the 128 KiB bound used
// below.
const std::size_t kBig = std::size_t{200} << 10;

// The s suffix keeps the NUL bytes, where a plain literal would end at the first. Columns count
// from 1: after "{}" and 204800 spaces the NUL byte is number 204803. A NUL byte within the bound
// is reported ahead of the size: "{}\0" and 100 spaces make 103 bytes against a bound of 64, yet
// column 3 is named. "{}" and 63 spaces are 65 bytes, the smallest scene that 64 refuses. The
// bounds of 1 byte, 64 bytes, 128 KiB and 2 MiB cover the singular and each unit of the message.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(
        ReadCase{"empty", "", QOBSceneMaxBytes, "top level: the scene is empty; a scene is a JSON object"},
        ReadCase{"a NUL byte first", "\0{}"s, QOBSceneMaxBytes,
                 "line 1, column 1: a NUL byte, which JSON text must not hold"},
        ReadCase{"a NUL byte after the value and a CRLF", "{}\r\n \0"s, QOBSceneMaxBytes,
                 "line 2, column 2: a NUL byte, which JSON text must not hold"},
        ReadCase{"a NUL byte in a later chunk", "{}" + std::string(kBig, ' ') + "\0"s, QOBSceneMaxBytes,
                 "line 1, column 204803: a NUL byte, which JSON text must not hold"},
        ReadCase{"a NUL byte before the bound of a scene beyond it", "{}\0"s + std::string(100, ' '), 64,
                 "line 1, column 3: a NUL byte, which JSON text must not hold"},
        ReadCase{"one byte beyond the bound", "{}" + std::string(63, ' '), 64,
                 "the scene is larger than 64 bytes, the most that is read"},
        ReadCase{"chunks beyond the bound", "{}" + std::string(kBig, ' '), std::size_t{128} << 10,
                 "the scene is larger than 128 KiB, the most that is read"},
        ReadCase{"beyond a bound of mebibytes", "{}" + std::string(std::size_t{2} << 20, ' '), std::size_t{2} << 20,
                 "the scene is larger than 2 MiB, the most that is read"},
        ReadCase{"a bound of one byte", "{}", 1, "the scene is larger than 1 byte, the most that is read"}));

/// The size of the chunks a file is read in, at whose ends the text is
/// split.
const std::size_t kChunk = std::size_t{64} << 10;

/// `iBytes` placed so that its byte `iAt` is the first of the second chunk
/// of a file: after "{}" and spaces, or, with `iInside`, after "{" and
/// spaces, for text that goes inside the top-level object.
std::string AtChunkEnd(const std::string& iBytes, std::size_t iAt, bool iInside = false) {
  const std::string start = iInside ? "{" : "{}";
  // The padding puts `iBytes` at offset 65536 - `iAt`, so its first byte is in column 65537 -
  // `iAt`. `iAt` must not exceed `kChunk` less the size of `start`, or the unsigned subtraction
  // wraps round to a huge count.
  return start + std::string(kChunk - start.size() - iAt, ' ') + iBytes;
}

/// A file read in chunks is refused as its text, whole, is refused: the
/// same line and column, text read last, and the same fault first.
/// A file's bytes, the bound of the read, and the message after "<path>: ".
struct ChunkCase {
  const char* label;
  std::string bytes;
  std::size_t maxBytes;
  std::string message;
};

void PrintTo(const ChunkCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ChunkReadTest : public ::testing::TestWithParam<ChunkCase> {};

// Checks the message twice: against the line written in the case, and against what QOBLoadScene
// says of the same bytes in one piece. The second check ties the two ways of loading together even
// if the wording changes in both.
TEST_P(ChunkReadTest, IsRefusedWithTheLineOfTheWholeText) {
  const ChunkCase& c = GetParam();
  const TempFile file(c.bytes);
  const std::string message = MessageFor(file.Path(), c.maxBytes);
  EXPECT_EQ(message, file.Path().string() + ": " + c.message);
  // QOBLoadScene is given no bound here, so a scene refused for its size has no counterpart to
  // compare with.
  if (c.maxBytes < c.bytes.size()) return;
  try {
    // The path is passed as the name of the scene, so that both messages start alike.
    QOBLoadScene(c.bytes, file.Path().string());
    ADD_FAILURE() << "the whole text loads";
  } catch (const QOBSceneError& e) {
    EXPECT_EQ(message, e.what());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, ChunkReadTest,
    ::testing::Values(
        ChunkCase{"a bad byte the last of a chunk", AtChunkEnd("x", 1), QOBSceneMaxBytes,
                 "line 1, column 65536: text after the end of the scene: \"x\""},
        ChunkCase{"a bad byte the first of a chunk", AtChunkEnd("x", 0), QOBSceneMaxBytes,
                 "line 1, column 65537: text after the end of the scene: \"x\""},
        ChunkCase{"a CRLF split by the chunks", AtChunkEnd("\r\nx", 1), QOBSceneMaxBytes,
                 "line 2, column 1: text after the end of the scene: \"x\""},
        ChunkCase{"a CR ending a chunk, then a CR", AtChunkEnd("\r\rx", 1), QOBSceneMaxBytes,
                 "line 3, column 1: text after the end of the scene: \"x\""},
        ChunkCase{"a UTF-8 character split, then a bad byte", AtChunkEnd("\"\xC3x\": 1}", 2, true), QOBSceneMaxBytes,
                 "line 1, column 65536: text that is not UTF-8 in a string: \\xc3; a scene is UTF-8 text"},
        // The diagnosis looks back into the chunk before the one read last.
        ChunkCase{"a missing comma whose value ends the chunk before",
                  AtChunkEnd("\"strict\": true\n  \"objects\": {}}", 14, true), QOBSceneMaxBytes,
                  "line 1, column 65537: missing comma after true, before \"objects\""},
        ChunkCase{"single quotes split by the chunks", AtChunkEnd("'strict': true}", 3, true), QOBSceneMaxBytes,
                  "line 1, column 65534: single quotes around 'strict'; JSON strings are in double quotes: "
                  "\"strict\""},
        ChunkCase{"a key split, given twice", AtChunkEnd(R"("strict": true, "strict": true})", 20, true),
                 QOBSceneMaxBytes, "strict: the key \"strict\" is given twice"},
        ChunkCase{"the end of the text on the last line", AtChunkEnd("\n\n  ", 1, true), QOBSceneMaxBytes,
                 "line 3, column 3: the text ends before the scene is closed (missing })"},
        ChunkCase{"a syntax error, then a NUL byte a chunk later", "{} x" + std::string(kChunk, ' ') + "\0"s,
                 QOBSceneMaxBytes, "line 1, column 65541: a NUL byte, which JSON text must not hold"},
        ChunkCase{"a key given twice, then a NUL byte a chunk later",
                 R"({"strict": true, "strict": true})" + std::string(kChunk, '\n') + "\0"s, QOBSceneMaxBytes,
                 "line 65537, column 1: a NUL byte, which JSON text must not hold"},
        ChunkCase{"a NUL byte a chunk after a STEP file's first line",
                 std::string(40, '\n') + " \t ISO-10303-21;" + std::string(kChunk, ' ') + "\0"s, QOBSceneMaxBytes,
                 "line 41: a NUL byte, which a STEP file holds nowhere"},
        ChunkCase{"a syntax error in a scene beyond the bound", "{} x" + std::string(kChunk, ' '), kChunk,
                 "the scene is larger than 64 KiB, the most that is read"},
        ChunkCase{"blank beyond the bound", std::string(100, ' '), 64,
                 "the scene is larger than 64 bytes, the most that is read"},
        ChunkCase{"blank over chunks", std::string(kChunk + 1, '\n'), QOBSceneMaxBytes,
                 "top level: the scene is empty; a scene is a JSON object"}));

/// A scene whose names, numbers and characters are split by the ends of the
/// chunks it is read in loads as one read whole.
struct SplitCase {
  const char* label;
  // Offset in the test's `body` of the byte that starts the second chunk.
  std::size_t at;
};

void PrintTo(const SplitCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, LoadsAsTheWholeText) {
  const std::string body = R"("objects": {"N\u00e9\u00e9é": {"interfaces": ["QOBIPLMNavOccurrence"], )"
                           R"("repOccurrencesResult": -2147467259}}})";
  const TempFile file(AtChunkEnd(body, GetParam().at, true));
  const QOBSceneFile scene = QOBLoadSceneFile(file.Path());
  const QOBMemObject* object = scene.scene->Find("N\u00e9\u00e9\u00e9");
  ASSERT_NE(object, nullptr);
  // -2147467259 is 0x80004005 as a signed 32-bit number, which is E_FAIL. A number cut short at
  // the chunk's end would give another value.
  EXPECT_EQ(object->repOccurrencesResult, E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SplitTest,
                         ::testing::Values(SplitCase{"a key", 4}, SplitCase{"an escape", 16},
                                           SplitCase{"a UTF-8 character", 27}, SplitCase{"an interface", 53},
                                           SplitCase{"a key of the object", 80}, SplitCase{"a number", 100}));

TEST(SceneReadTest, ASceneOfExactlyTheBoundLoads) {
  const std::string text = R"({"objects": {"O": {}}})";
  // The text is 22 bytes, so 42 line ends bring the file to exactly 64. The bound itself is still
  // allowed; the case of 65 bytes above is refused.
  const TempFile file(text + std::string(64 - text.size(), '\n'));
  const QOBSceneFile scene = QOBLoadSceneFile(file.Path(), 64);
  EXPECT_NE(scene.scene->Find("O"), nullptr);
}

TEST(SceneReadTest, StopsReadingOneByteBeyondTheBound) {
  const TempFile file(std::string(1000, ' '));
  std::FILE* stream = std::fopen(file.Path().string().c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_THROW(QOBReadSceneText(stream, "t.json", 100), QOBSceneError);
  // The one byte past the bound is what tells a scene of exactly 100 bytes from a longer one. The
  // stream is still open after the throw, so closing it is left to the caller.
  EXPECT_EQ(std::ftell(stream), 101);
  std::fclose(stream);
}

TEST(SceneReadTest, AReadErrorGivesTheSystemsReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "the C runtime here reads a stream open for writing only as empty, without an error";
#endif
  const TempFile file("{}");
  // A stream open for writing only: reading it fails.
  std::FILE* stream = std::fopen(file.Path().string().c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  try {
    QOBReadSceneText(stream, "t.json");
    ADD_FAILURE() << "the read succeeded";
  } catch (const QOBSceneError& e) {
    const std::string message = e.what();
    // The system's wording differs between platforms, so only the fixed start is compared, and the
    // size check below asks that some reason follows it.
    EXPECT_TRUE(message.starts_with("t.json: cannot read the file: ")) << message;
    EXPECT_GT(message.size(), std::strlen("t.json: cannot read the file: ")) << message;
  }
  std::fclose(stream);
}

/// Files of the system whose reads fail, or never end.
struct SystemFileCase {
  const char* path;
  const char* message;
};

void PrintTo(const SystemFileCase& iCase, std::ostream* oOut) { *oOut << iCase.path; }

class SystemFileTest : public ::testing::TestWithParam<SystemFileCase> {};

TEST_P(SystemFileTest, IsRefusedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "no such file on Windows";
#endif
  const SystemFileCase& c = GetParam();
  // Systems without these paths skip the case instead of failing on a different message.
  if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " does not exist here";
  EXPECT_EQ(MessageFor(c.path), std::string(c.path) + ": " + c.message);
}

// Reading /proc/self/mem from its start touches address 0, which is not mapped, so the file opens
// but the read fails. /dev/zero has no end, so the test finishes only if reading stops early.
INSTANTIATE_TEST_SUITE_P(
    Linux, SystemFileTest,
    ::testing::Values(SystemFileCase{"/proc/self/mem", "cannot read the file: Input/output error"},
                      // Endless NUL bytes: refused at the first, with nothing more read.
                      SystemFileCase{"/dev/zero", "line 1, column 1: a NUL byte, which JSON text must not hold"}));

/// Points standard input at a file for the test, and back at the end.
class StandardInputTest : public ::testing::Test {
 protected:
  void Redirect(const std::filesystem::path& iPath) {
    // Reopening changes the file behind `stdin` itself and clears its end-of-file state, so a test
    // can read from the start after an earlier one has reached the end. Binary mode keeps "\r\n"
    // as it is.
    ASSERT_NE(std::freopen(iPath.string().c_str(), "rb", stdin), nullptr) << std::strerror(errno);
  }
};

TEST_F(StandardInputTest, DashReadsAScene) {
  const TempFile file(R"({"objects": {"R": {"interfaces": ["QOBIPLMNavReference"]}}})");
  Redirect(file.Path());
  const QOBSceneFile scene = QOBLoadSceneFile("-");
  ASSERT_NE(scene.scene->Find("R"), nullptr);
  EXPECT_TRUE(scene.scene->Find("R")->AnswersTo(QOBMemInterface::NavReference));
  const QOBMemSnapshot before = scene.scene->Snapshot();
  {
    // The inner block ends the handle's life before BalanceSince compares the counts with the
    // snapshot; a handle still alive there could upset the balance.
    const QOBBaseUnknown_var handle = scene.scene->Find("R")->Unknown();
    EXPECT_TRUE(!!handle);
  }
  EXPECT_TRUE(scene.scene->BalanceSince(before).balanced);
}

TEST_F(StandardInputTest, DashIsNamedStandardInputInMessages) {
  const TempFile file("{\"objects\": {\"O\": null}}\r\n");
  Redirect(file.Path());
  EXPECT_EQ(MessageFor("-"), "standard input: objects.O: must be an object, not null");
}

TEST_F(StandardInputTest, DashGivesTheLineOfAFaultChunksOn) {
  const TempFile file("{\"objects\": {}," + std::string(kChunk, '\n') + " \"layout\" null}");
  Redirect(file.Path());
  EXPECT_EQ(MessageFor("-"),
            "standard input: line 65537, column 10: missing colon after the key \"layout\"");
}

TEST_F(StandardInputTest, DashReadsTheWholeInputWithinTheBound) {
  // 102 bytes against a bound of 64: a caller's bound holds for standard input as it does for a
  // file.
  const TempFile file("{}" + std::string(100, ' '));
  Redirect(file.Path());
  EXPECT_EQ(MessageFor("-", 64), "standard input: the scene is larger than 64 bytes, the most that is read");
}

}  // namespace
