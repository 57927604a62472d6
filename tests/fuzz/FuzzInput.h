#pragma once
// Reading a fuzz input as a script for the fake port. The format is plain bytes rather than
// FuzzedDataProvider's, so seed files can be written by hand from real frames
// (make_corpus.py) and a crashing input can be read in a hex dump.
//
// Read script: a control byte, then its data.
//   0xFF        a failing read
//   0xFE        an empty read (nothing has arrived)
//   0xFD        end of a segment (exchanges: the next segment comes with the next write)
//   0xFC        end of the operation's script (exchanges)
//   0x00..0xFB  a chunk of control + 1 bytes that follow (fewer at the end of the input)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FakePortDriver.h"

// Any broken invariant ends the run with a crash that libFuzzer keeps as an artifact.
#define FUZZ_CHECK(condition)           \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (false)

class FuzzInput {
public:
    static constexpr std::uint8_t kFailRead = 0xFF;
    static constexpr std::uint8_t kEmptyRead = 0xFE;
    static constexpr std::uint8_t kEndOfSegment = 0xFD;
    static constexpr std::uint8_t kEndOfScript = 0xFC;

    FuzzInput(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(size) {}

    bool AtEnd() const { return m_nAt >= m_nSize; }
    // 0 past the end, so every input has a reading.
    std::uint8_t Byte() { return AtEnd() ? 0 : m_pData[m_nAt++]; }
    Bytes Take(std::size_t count) {
        const std::size_t take = count < m_nSize - m_nAt ? count : m_nSize - m_nAt;
        Bytes bytes(m_pData + m_nAt, m_pData + m_nAt + take);
        m_nAt += take;
        return bytes;
    }

    // Read steps up to the next segment or script end (or the end of the input); `ended` tells
    // which marker stopped it, 0 at the end of the input.
    std::vector<FakePort::ReadStep> Segment(std::uint8_t& ended) {
        std::vector<FakePort::ReadStep> steps;
        while (!AtEnd()) {
            const std::uint8_t control = Byte();
            if (control == kEndOfSegment || control == kEndOfScript) {
                ended = control;
                return steps;
            }
            if (control == kFailRead) {
                steps.push_back({FakePort::ReadStep::Kind::Fail, {}});
            } else if (control == kEmptyRead) {
                steps.push_back({FakePort::ReadStep::Kind::Empty, {}});
            } else {
                Bytes chunk = Take(control + 1u);
                // The fake reads an empty chunk as nothing at all; keep chunks real.
                if (!chunk.empty()) steps.push_back({FakePort::ReadStep::Kind::Chunk, chunk});
            }
        }
        ended = 0;
        return steps;
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nAt = 0;
};
