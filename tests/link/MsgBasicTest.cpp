/*
 * Tests the message records and the functions that compute checksums and turn TK and KPE records
 * into wire bytes, and KPE wire bytes back into records. The records offer several frame views of
 * one buffer, so a test can set fields through one view and inspect raw bytes through another.
 * Encoding tests compute the checksum first, because the encoders send the one stored in the
 * record. Buffers are often filled with a marker value beforehand, which makes a stray write, or a
 * missing one, visible.
 */
#include "MsgBasic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Names table cases after their name field in test listings.
struct CaseName {
    // A template, so one functor serves the SetData table and both KPE tables. GoogleTest needs
    // the names to be unique within a suite and free of spaces and punctuation.
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// Fills the whole buffer, not just the GetSize() bytes of the record's own frame, so changes
// behind a short frame show up too.
template <typename Record>
void FillBuffer(Record& record, std::uint8_t value) {
    std::memset(record.GetBuffer(), value, CMsgBasic::kBufferSize);
}

TEST(MsgRecords, SizesAndSharedBuffer) {
    CMsgDevice device;
    CMsgTK tk;
    CMsgKPE kpe;
    EXPECT_EQ(device.GetSize(), 22u);
    EXPECT_EQ(tk.GetSize(), 274u);
    EXPECT_EQ(kpe.GetSize(), 255u);
    // Goes through base pointers to show that each record type offers all the views at the same
    // address. The last loop shows that a new record starts with its header bytes zero without a
    // call to Clear.
    for (CMsgBasic* record : std::array<CMsgBasic*, 3>{&device, &tk, &kpe}) {
        std::uint8_t* start = record->GetBuffer();
        EXPECT_EQ(static_cast<void*>(record->GetDeviceFrame()), start);
        EXPECT_EQ(static_cast<void*>(record->GetTKFrame()), start);
        EXPECT_EQ(static_cast<void*>(record->GetKPEFrame()), start);
        EXPECT_EQ(record->GetSpareFrame(), start);
        for (std::uint32_t i = 0; i < CMsgBasic::kClearedBytes; ++i) ASSERT_EQ(start[i], 0) << i;
    }
}

// Bytes from index 32 on survive Clear, so a reused record still holds old payload there. Code
// that reads a record has to go by its length field.
TEST(MsgRecords, ClearZeroesOnlyTheHeaderBytes) {
    CMsgTK record;
    FillBuffer(record, 0xFF);
    EXPECT_EQ(record.Clear(), S_OK);
    const std::uint8_t* bytes = record.GetBuffer();
    for (std::uint32_t i = 0; i < CMsgBasic::kBufferSize; ++i)
        ASSERT_EQ(bytes[i], i < 32 ? 0x00 : 0xFF) << "byte " << i;
}

struct SetDataCase {
    const char* name;
    bool nullSource;
    std::uint32_t offset;
    std::uint32_t count;
    HRESULT expected;
};

class SetDataOnDeviceFrame : public testing::TestWithParam<SetDataCase> {};

// A range is accepted if the source is not null, the count is not zero and the range ends within
// the 22 bytes of the device frame. A refused call must leave the whole buffer as it was.
TEST_P(SetDataOnDeviceFrame, CopiesOnlyRangesInsideTheFrame) {
    const SetDataCase& c = GetParam();
    CMsgDevice record;
    FillBuffer(record, 0xEE);
    std::array<std::uint8_t, 300> source{};
    source.fill(0x5A);
    EXPECT_EQ(record.SetData(c.nullSource ? nullptr : source.data(), c.offset, c.count),
              c.expected);
    const std::uint8_t* bytes = record.GetBuffer();
    for (std::uint32_t i = 0; i < CMsgBasic::kBufferSize; ++i) {
        // The result is tested first, so offset + count is not evaluated for the refused cases,
        // where it may wrap.
        const bool copied = c.expected == S_OK && i >= c.offset && i < c.offset + c.count;
        ASSERT_EQ(bytes[i], copied ? 0x5A : 0xEE) << "byte " << i;
    }
}

// The limit is the frame's size, not the buffer's: 20 + 2 = 22 passes, 21 + 2 = 23 does not. In 32
// bits 0xFFFFFFF0 + 0x20 wraps to 0x10 and 1 + 0xFFFFFFFF wraps to 0, so a plain check of the sum
// against 22 would let both through.
INSTANTIATE_TEST_SUITE_P(
    Table, SetDataOnDeviceFrame,
    testing::Values(SetDataCase{"LastTwoBytes", false, 20, 2, S_OK},
                    SetDataCase{"WholeFrame", false, 0, 22, S_OK},
                    SetDataCase{"OnePastTheEnd", false, 21, 2, E_FAIL},
                    SetDataCase{"CountZero", false, 0, 0, E_FAIL},
                    SetDataCase{"NullSource", true, 0, 4, E_FAIL},
                    SetDataCase{"BeyondFrameButInsideBuffer", false, 22, 1, E_FAIL},
                    SetDataCase{"OffsetPlusCountWraps32Bits", false, 0xFFFFFFF0u, 0x20u, E_FAIL},
                    SetDataCase{"HugeCount", false, 1, 0xFFFFFFFFu, E_FAIL}),
    CaseName());

// The TK record has 274 bytes with the checksum in the last two: 272 + 2 just fits and lands
// there, 273 + 2 is one too many.
TEST(MsgRecords, SetDataOnTKReachesTheWholeBuffer) {
    CMsgTK record;
    const std::uint8_t two[2] = {0x12, 0x34};
    EXPECT_EQ(record.SetData(two, 272, 2), S_OK);
    EXPECT_EQ(record.GetTKFrame()->checksum[0], 0x12);
    EXPECT_EQ(record.SetData(two, 273, 2), E_FAIL);
}

// The payload may have at most 255 bytes, as its size is stored in one byte. EXPECT is used
// because a failing ASSERT returns without a value, which this function cannot do.
Bytes EncodeTK(std::uint8_t type, const Bytes& payload) {
    CMsgTK record;
    record.GetTKFrame()->type = type;
    record.GetTKFrame()->length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), record.GetTKFrame()->payload);
    EXPECT_EQ(ComputeTKChecksum(record), S_OK);
    Bytes wire(CMsgTK::kMaxWireSize);
    // The encoder gets room for the largest frame and returns the bytes it used, to which the
    // vector is then cut.
    wire.resize(EncodeTKFrame(record, wire.data()));
    return wire;
}

TEST(TKChecksum, ProbeFrameOnTheWire) {
    EXPECT_EQ(EncodeTK(0x01, {}), (Bytes{0x01, 0x00, 0x01, 0x90}));
}

TEST(TKChecksum, IsStandardCrc16Arc) {
    const char* check = "123456789";
    // Nine characters, without the string's closing zero; 0xBB3D is the published check value of
    // CRC-16/ARC for them.
    EXPECT_EQ(Crc16Arc(reinterpret_cast<const std::uint8_t*>(check), 9), 0xBB3D);
}

TEST(TKChecksum, CoversOnlyTheUsedPayload) {
    CMsgTK record;
    record.GetTKFrame()->type = 0x02;
    record.GetTKFrame()->length = 3;
    const std::uint8_t payload[3] = {0x10, 0x20, 0x30};
    std::memcpy(record.GetTKFrame()->payload, payload, 3);
    ComputeTKChecksum(record);
    // Both bytes are kept aside because the second ComputeTKChecksum overwrites them in the
    // record.
    const std::uint8_t low = record.GetTKFrame()->checksum[0];
    const std::uint8_t high = record.GetTKFrame()->checksum[1];
    const std::uint8_t covered[5] = {0x02, 0x03, 0x10, 0x20, 0x30};
    EXPECT_EQ(low | (high << 8), Crc16Arc(covered, 5));

    std::memset(record.GetTKFrame()->payload + 3, 0xA5, 267);  // beyond the length
    ComputeTKChecksum(record);
    EXPECT_EQ(record.GetTKFrame()->checksum[0], low);
    EXPECT_EQ(record.GetTKFrame()->checksum[1], high);
}

// In the record the checksum sits at the fixed offset 272, on the wire it moves up behind the used
// payload: 2 + 3 puts it at 5 and 6. The largest frame takes 2 + 255 + 2 = 259 bytes.
TEST(TKWireForm, ChecksumFollowsThePayloadLowByteFirst) {
    const Bytes wire = EncodeTK(0x02, {0xAA, 0xBB, 0xCC});
    ASSERT_EQ(wire.size(), 7u);
    const std::uint8_t covered[5] = {0x02, 0x03, 0xAA, 0xBB, 0xCC};
    const std::uint16_t crc = Crc16Arc(covered, 5);
    EXPECT_EQ(wire[5], crc & 0xFF);
    EXPECT_EQ(wire[6], crc >> 8);
    EXPECT_EQ(EncodeTK(0x02, Bytes(255, 0x11)).size(), 259u);
}

// Copies without checking: more than 2 address bytes or 250 data bytes would run past the frame's
// arrays. The test of refused lengths therefore sets the length fields directly.
CMsgKPE MakeKPE(std::uint8_t addressLength, Bytes address, Bytes data) {
    CMsgKPE record;
    KPEFrame& frame = *record.GetKPEFrame();
    frame.addressLength = addressLength;
    std::copy(address.begin(), address.end(), frame.address);
    frame.dataLength = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.data);
    return record;
}

struct KPEEncodeCase {
    const char* name;
    std::uint8_t addressLength;
    Bytes address;
    Bytes data;
    std::uint8_t checksum;
    Bytes wire;
};

class KPEEncoding : public testing::TestWithParam<KPEEncodeCase> {};

TEST_P(KPEEncoding, ChecksumAndWireForm) {
    const KPEEncodeCase& c = GetParam();
    CMsgKPE record = MakeKPE(c.addressLength, c.address, c.data);
    EXPECT_EQ(ComputeKPEChecksum(record), S_OK);
    EXPECT_EQ(record.GetKPEFrame()->checksum, c.checksum);
    std::array<std::uint8_t, 256> wire;
    // The marker proves that the zeros behind the frame are written by the encoder.
    wire.fill(0xEE);
    ASSERT_EQ(EncodeKPEFrame(record, wire.data()), S_OK);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + static_cast<long>(c.wire.size())), c.wire);
    // The rest of the first 255 bytes is cleared; the 256th belongs to the largest frame only.
    for (std::size_t i = c.wire.size(); i < 255; ++i) ASSERT_EQ(wire[i], 0) << i;
}

// The count byte is address plus data length, and the checksum is their byte sum modulo 256.
// ChecksumWraps: 0xFF + 0x02 = 0x101, kept as 0x01. TwoAddressBytes: 0x81 + 0x7F + 0x01 = 0x101,
// again 0x01, with a count of 3.
INSTANTIATE_TEST_SUITE_P(
    Table, KPEEncoding,
    testing::Values(
        KPEEncodeCase{"Probe", 1, {0x01}, {}, 0x01, {0x02, 0x01, 0x01, 0x01, 0x03}},
        KPEEncodeCase{
            "ChecksumWraps", 1, {0xFF}, {0x02}, 0x01, {0x02, 0x02, 0xFF, 0x02, 0x01, 0x03}},
        KPEEncodeCase{"TwoAddressBytes",
                      2,
                      {0x81, 0x7F},
                      {0x01},
                      0x01,
                      {0x02, 0x03, 0x81, 0x7F, 0x01, 0x01, 0x03}},
        KPEEncodeCase{
            "NoAddress", 0, {}, {0x05, 0x06}, 0x0B, {0x02, 0x02, 0x05, 0x06, 0x0B, 0x03}}),
    CaseName());

// 2 address and 250 data bytes give the count 252; start, count, checksum and end bring the frame
// to 256. The 257th byte is a guard behind it.
TEST(KPEEncoding, LargestFrameFillsTheWireBufferExactly) {
    CMsgKPE record = MakeKPE(2, {0x01, 0x02}, Bytes(250, 0x01));
    ComputeKPEChecksum(record);
    std::array<std::uint8_t, 257> wire;
    wire.fill(0xEE);
    ASSERT_EQ(EncodeKPEFrame(record, wire.data()), S_OK);
    EXPECT_EQ(wire[1], 252);
    EXPECT_EQ(wire[254], record.GetKPEFrame()->checksum);
    EXPECT_EQ(wire[255], 0x03);
    EXPECT_EQ(wire[256], 0xEE) << "one byte past the 256-byte buffer was written";
}

TEST(KPEEncoding, RefusesLengthsBeyondTheRecord) {
    // The pairs exceed the address limit of 2, the data limit of 250, and both. They are ints so
    // that a failure prints numbers, where a std::uint8_t would print as a character.
    for (auto [addressLength, dataLength] : {std::pair<int, int>{3, 0}, {2, 251}, {255, 255}}) {
        CMsgKPE record;
        record.GetKPEFrame()->addressLength = static_cast<std::uint8_t>(addressLength);
        record.GetKPEFrame()->dataLength = static_cast<std::uint8_t>(dataLength);
        ComputeKPEChecksum(record);  // must stay inside the record too
        std::array<std::uint8_t, 256> wire;
        wire.fill(0xEE);
        EXPECT_EQ(EncodeKPEFrame(record, wire.data()), E_FAIL)
            << addressLength << "/" << dataLength;
        for (std::uint8_t byte : wire) ASSERT_EQ(byte, 0xEE);
    }
}

struct KPEDecodeCase {
    const char* name;
    Bytes wire;
    HRESULT result;
    std::uint8_t address;
    Bytes data;
    std::uint8_t checksum;
};

class KPEDecoding : public testing::TestWithParam<KPEDecodeCase> {};

TEST_P(KPEDecoding, RecordAndResult) {
    const KPEDecodeCase& c = GetParam();
    // The decoder gets a pointer without a size and goes by the count byte, so it is handed a full
    // 256-byte buffer even for a short frame.
    std::array<std::uint8_t, 256> wire{};
    std::copy(c.wire.begin(), c.wire.end(), wire.begin());
    CMsgKPE record;
    FillBuffer(record, 0xEE);
    EXPECT_EQ(DecodeKPEFrame(record, wire.data()), c.result);
    const KPEFrame& frame = *record.GetKPEFrame();
    // The wire form does not mark where the address ends, so one byte is taken as address and the
    // rest as data. The 0xEE fill shows that the second address byte and the unused data are
    // cleared.
    EXPECT_EQ(frame.addressLength, 1);
    EXPECT_EQ(frame.address[0], c.address);
    EXPECT_EQ(frame.address[1], 0);
    EXPECT_EQ(Bytes(frame.data, frame.data + frame.dataLength), c.data);
    EXPECT_EQ(frame.checksum, c.checksum);
    for (std::size_t i = frame.dataLength; i < 250; ++i) ASSERT_EQ(frame.data[i], 0) << i;
}

// With a wrong checksum the result is E_FAIL, yet the record is filled in and holds the computed
// sum 0x01, not the received 0x05. The last case is the wire form of TwoAddressBytes: decoding
// does not restore the two-byte address, but 0x7F becomes the first data byte.
INSTANTIATE_TEST_SUITE_P(
    Table, KPEDecoding,
    testing::Values(
        KPEDecodeCase{"Probe", {0x02, 0x01, 0x01, 0x01, 0x03}, S_OK, 0x01, {}, 0x01},
        KPEDecodeCase{
            "WrongChecksumKeepsRecord", {0x02, 0x01, 0x01, 0x05, 0x03}, E_FAIL, 0x01, {}, 0x01},
        KPEDecodeCase{"StartAndEndNotTested", {0x00, 0x01, 0x01, 0x01, 0x00}, S_OK, 0x01, {}, 0x01},
        KPEDecodeCase{"Answer", {0x02, 0x01, 0x81, 0x81, 0x03}, S_OK, 0x81, {}, 0x81},
        KPEDecodeCase{"SecondAddressByteBecomesData",
                      {0x02, 0x03, 0x81, 0x7F, 0x01, 0x01, 0x03},
                      S_OK,
                      0x81,
                      {0x7F, 0x01},
                      0x01}),
    CaseName());

// The count includes the address byte, so 0 leaves no address and 252 would mean 251 data bytes,
// one more than fit. The encoder can produce 252 from a two-byte address, and the decoder refuses
// that frame.
TEST(KPEDecoding, RefusesCountsWithoutAFrameReading) {
    for (int count : {0, 252, 253, 255}) {
        std::array<std::uint8_t, 256> wire;
        wire.fill(0x01);
        wire[0] = 0x02;
        wire[1] = static_cast<std::uint8_t>(count);
        CMsgKPE record;
        EXPECT_EQ(DecodeKPEFrame(record, wire.data()), E_FAIL) << count;
        EXPECT_EQ(record.GetKPEFrame()->dataLength, 0) << count;
    }
}

TEST(KPEDecoding, LargestCountReadsInsideTheWireBuffer) {
    std::array<std::uint8_t, 256> wire{};
    wire[0] = 0x02;
    wire[1] = 251;  // one address byte, 250 data bytes
    wire[2] = 0x81;
    for (int i = 3; i < 253; ++i) wire[static_cast<std::size_t>(i)] = 0x01;
    // The 250 data bytes are all 1, so the sum is 129 + 250 = 379, kept as 123. It follows the
    // data at 3 to 252.
    wire[253] = static_cast<std::uint8_t>(0x81 + 250);
    wire[254] = 0x03;
    CMsgKPE record;
    EXPECT_EQ(DecodeKPEFrame(record, wire.data()), S_OK);
    EXPECT_EQ(record.GetKPEFrame()->dataLength, 250);
}

}  // namespace
