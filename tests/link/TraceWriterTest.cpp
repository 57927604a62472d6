// The support trace's writer: line format, thread numbers, a file that cannot be opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TraceLines.h"
#include "TraceText.h"
#include "TraceWriter.h"

namespace {

// Threads are numbered in the order in which they first write. The main thread is t1, the helper
// becomes t2, and the main thread keeps t1 afterwards. Lines without bytes end after the result,
// with no separator.
TEST(TraceWriter, OneLinePerCallWithStampThreadCallArgumentsResultAndBytes) {
    std::ostringstream text;
    CTraceWriter trace(text);
    const std::uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xff};
    trace.Write("port.Write", "port=0x1 size=4", "ok written=4", bytes, sizeof bytes);
    trace.Write("library.GetDeviceCount", "", "status=0 count=2");
    // The join makes the helper finish before the next write, which fixes the order of the lines.
    std::thread([&trace] { trace.Write("port.Sleep", "ms=10", "done"); }).join();
    trace.Write("port.Sleep", "ms=20", "done");

    const auto lines = TraceLines(text.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(WithoutStamp(lines[0]),
              "t1 port.Write(port=0x1 size=4) = ok written=4 | 00 7f 80 ff");
    EXPECT_EQ(WithoutStamp(lines[1]), "t1 library.GetDeviceCount() = status=0 count=2");
    EXPECT_EQ(WithoutStamp(lines[2]), "t2 port.Sleep(ms=10) = done");
    EXPECT_EQ(WithoutStamp(lines[3]), "t1 port.Sleep(ms=20) = done");
}

TEST(TraceWriter, TextsAreQuotedWithEveryUnprintableCharacterEscaped) {
    // Narrow text is escaped byte by byte with two hex digits.
    EXPECT_EQ(QuotedText(std::string_view("a\"b\\c\x01\xe4")), R"("a\"b\\c\x01\xe4")");
    // The braces show where the character number ends, so the digit 3 that follows cannot be taken
    // for part of it.
    EXPECT_EQ(QuotedText(std::wstring_view(L"COM\u00e43")), R"("COM\u{00e4}3")");
    EXPECT_EQ(PointerText(nullptr), "null");
    EXPECT_EQ(HexBytes(nullptr, 0), "");
}

TEST(TraceWriter, FileIsWrittenAndAnUnopenableFileGivesNoWriter) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("pelvaro-trace-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "trace.txt";
    {
        // The inner scope destroys the writer, so the file is complete and closed before it is
        // read back.
        const auto trace = CTraceWriter::OpenFile(path);
        ASSERT_NE(trace, nullptr);
        trace->Write("port.Close", "port=0x1", "done");
    }
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(WithoutStamp(line), "t1 port.Close(port=0x1) = done");
    // Windows does not normally delete a file that is still open, so the stream is closed before
    // the folder is removed.
    in.close();

    // OpenFile does not create the absent folder; it reports the failure as a null pointer.
    EXPECT_EQ(CTraceWriter::OpenFile(folder / "no-such-folder" / "trace.txt"), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
