// Configuration-tool frames from arbitrary wire bytes: decoding never reads or writes outside
// the wire buffer and the record, and a decoded frame survives encoding and decoding again.
// The same bytes, read as a record, must encode within the wire buffer or be refused.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "MsgBasic.h"

namespace {

// On the heap and exactly as large as the sender's wire buffer (the receiver's is larger), so
// any read or write past it is an AddressSanitizer report.
std::unique_ptr<std::uint8_t[]> WireBuffer() {
    return std::make_unique<std::uint8_t[]>(CMsgKPE::kWireBufferSize);
}

bool SameFrame(CMsgKPE& a, CMsgKPE& b) {
    return std::memcmp(a.GetKPEFrame(), b.GetKPEFrame(), sizeof(KPEFrame)) == 0;
}

void DecodeAndRoundTrip(const std::uint8_t* data, std::size_t size) {
    // The receiver hands the decoder its zeroed wire buffer, whatever came; a decoder must not
    // need more than the first 256 bytes of it.
    auto wire = WireBuffer();
    std::copy_n(data, std::min<std::size_t>(size, CMsgKPE::kWireBufferSize), wire.get());

    CMsgKPE record;
    // Leftovers of an earlier frame must not show through.
    std::memset(record.GetBuffer(), 0xEE, CMsgBasic::kBufferSize);
    const HRESULT result = DecodeKPEFrame(record, wire.get());
    const KPEFrame& frame = *record.GetKPEFrame();
    const std::uint8_t count = wire[1];

    if (count == 0 || count > CMsgKPE::kMaxDataLength + 1) {
        // No reading for the count: refused with a cleared record.
        FUZZ_CHECK(result == E_FAIL);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&frame);
        FUZZ_CHECK(
            std::all_of(bytes, bytes + sizeof(KPEFrame), [](std::uint8_t b) { return b == 0; }));
        return;
    }
    FUZZ_CHECK(frame.addressLength == 1);
    FUZZ_CHECK(frame.dataLength == count - 1);
    FUZZ_CHECK(frame.address[0] == wire[2] && frame.address[1] == 0);
    FUZZ_CHECK(std::equal(frame.data, frame.data + frame.dataLength, wire.get() + 3));
    FUZZ_CHECK(std::all_of(frame.data + frame.dataLength, frame.data + CMsgKPE::kMaxDataLength,
                           [](std::uint8_t b) { return b == 0; }));
    // The record holds the computed sum; the result says whether the wire agreed.
    CMsgKPE recomputed = record;
    ComputeKPEChecksum(recomputed);
    FUZZ_CHECK(recomputed.GetKPEFrame()->checksum == frame.checksum);
    FUZZ_CHECK((result == S_OK) == (wire[3u + frame.dataLength] == frame.checksum));
    if (result != S_OK) return;

    auto encoded = WireBuffer();
    FUZZ_CHECK(EncodeKPEFrame(record, encoded.get()) == S_OK);
    const std::uint32_t length = frame.dataLength + 5u;  // start, count, address, data, sum, end
    FUZZ_CHECK(encoded[0] == CMsgKPE::kStartByte);
    FUZZ_CHECK(encoded[length - 1] == CMsgKPE::kEndByte);
    // Everything between start and end byte is what came in.
    FUZZ_CHECK(std::equal(encoded.get() + 1, encoded.get() + length - 1, wire.get() + 1));

    CMsgKPE again;
    FUZZ_CHECK(DecodeKPEFrame(again, encoded.get()) == S_OK);
    FUZZ_CHECK(SameFrame(record, again));
}

void EncodeArbitraryRecord(const std::uint8_t* data, std::size_t size) {
    CMsgKPE record;
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::size_t>(size, CMsgKPE::kFrameSize));
    if (count == 0) return;
    FUZZ_CHECK(record.SetData(data, 0, count) == S_OK);
    const KPEFrame before = *record.GetKPEFrame();
    // The sum must stay inside the record whatever its lengths say.
    ComputeKPEChecksum(record);

    auto encoded = WireBuffer();
    const bool fits = before.addressLength <= CMsgKPE::kMaxAddressLength &&
                      before.dataLength <= CMsgKPE::kMaxDataLength;
    const HRESULT result = EncodeKPEFrame(record, encoded.get());
    FUZZ_CHECK((result == S_OK) == fits);
    if (!fits) return;
    FUZZ_CHECK(encoded[1] == before.addressLength + before.dataLength);
    if (before.addressLength != 1) return;

    // One address byte is the form the decoder reads back unchanged.
    CMsgKPE decoded;
    FUZZ_CHECK(DecodeKPEFrame(decoded, encoded.get()) == S_OK);
    CMsgKPE expected;
    KPEFrame& fields = *expected.GetKPEFrame();
    fields.addressLength = 1;
    fields.dataLength = before.dataLength;
    fields.address[0] = before.address[0];
    std::copy_n(before.data, before.dataLength, fields.data);
    fields.checksum = record.GetKPEFrame()->checksum;
    FUZZ_CHECK(SameFrame(decoded, expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeAndRoundTrip(data, size);
    EncodeArbitraryRecord(data, size);
    return 0;
}
