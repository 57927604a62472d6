#include "Ft232rImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ConverterProblemTexts.h"
#include "FtScalarFields.h"

namespace {

// The problem in the words the technician reads, for a failure's note.
std::string Narrow(const Ft232rImageProblem& problem) {
    const std::wstring text = Ft232rImageProblemText(problem);
    return std::string(text.begin(), text.end());
}

void PutDescriptor(Ft232rImage& image, std::size_t pointer, std::size_t at,
                   const std::string& text) {
    const std::size_t size = 2 + 2 * text.size();
    image[pointer] = static_cast<std::uint8_t>(0x80 | at);
    image[pointer + 1] = static_cast<std::uint8_t>(size);
    image[at] = static_cast<std::uint8_t>(size);
    image[at + 1] = 0x03;
    for (std::size_t i = 0; i < text.size(); ++i) {
        image[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        image[at + 3 + 2 * i] = 0;
    }
}

void Seal(Ft232rImage& image) {
    const std::uint16_t checksum = Ft232rChecksum(image);
    image[126] = static_cast<std::uint8_t>(checksum & 0xFF);
    image[127] = static_cast<std::uint8_t>(checksum >> 8);
}

// An FT232R as it leaves the factory, written out byte by byte from the chip's layout, with room
// behind the strings and then a user area that no write may touch.
Ft232rImage FactoryImage() {
    Ft232rImage image{};
    const std::uint8_t head[0x18] = {0x00, 0x40, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06,
                                     0xA0, 0x2D, 0x08, 0x00, 0x00, 0x02, 0,    0,
                                     0,    0,    0,    0,    0x23, 0x10, 0x05, 0x00};
    std::copy(std::begin(head), std::end(head), image.begin());
    PutDescriptor(image, 0x0E, 0x18, "FTDI");
    PutDescriptor(image, 0x10, 0x22, "FT232R USB UART");
    PutDescriptor(image, 0x12, 0x42, "A9K2L7PX");
    for (std::size_t at = 0x70; at < 126; ++at) image[at] = static_cast<std::uint8_t>(at ^ 0x5A);
    Seal(image);
    return image;
}

EepromRecord Decoded(const Ft232rImage& image) {
    Ft232rImageProblem problem;
    const std::optional<EepromRecord> record = DecodeFt232rImage(image, problem);
    EXPECT_TRUE(record) << Narrow(problem);
    return record.value_or(EepromRecord{});
}

EepromRecord MakerLike(EepromRecord record) {
    record.manufacturer = "Quarnefeld";
    record.manufacturerId = "QV";
    record.description = "Norvalt USB-Stick";
    record.serialNumber = "QV" + record.serialNumber.substr(2);
    record.fields[Ft232rField::RemoteWakeup] = 1;
    record.fields[Ft232rField::InvertDTR] = 1;
    record.fields[Ft232rField::Cbus0] = 3;
    record.fields[Ft232rField::Cbus1] = 4;
    record.fields[Ft232rField::Cbus2] = 0;
    record.fields[Ft232rField::Cbus3] = 1;
    record.fields[Ft232rField::Cbus4] = 5;
    return record;
}

TEST(Ft232rImage, TheFactoryLayoutReadsAsTheVendorsRecord) {
    const EepromRecord record = Decoded(FactoryImage());
    EXPECT_EQ(record.manufacturer, "FTDI");
    EXPECT_EQ(record.description, "FT232R USB UART");
    EXPECT_EQ(record.serialNumber, "A9K2L7PX");
    EXPECT_EQ(record.manufacturerId, "A9");
    EXPECT_EQ(record.fields[Ft232rField::VendorId], 0x0403);
    EXPECT_EQ(record.fields[Ft232rField::ProductId], 0x6001);
    EXPECT_EQ(record.fields[Ft232rField::MaxPower], 90);
    EXPECT_EQ(record.fields[Ft232rField::PnP], 1);
    EXPECT_EQ(record.fields[Ft232rField::RemoteWakeup], 1);
    EXPECT_EQ(record.fields[Ft232rField::SelfPowered], 0);
    EXPECT_EQ(record.fields[Ft232rField::SerNumEnableR], 1);
    EXPECT_EQ(record.fields[Ft232rField::PullDownEnableR], 0);
    EXPECT_EQ(record.fields[Ft232rField::EndpointSize], 64);
    EXPECT_EQ(record.fields[Ft232rField::USBVersion], 0x0200);
    EXPECT_EQ(record.fields[Ft232rField::RIsD2XX], 0);
    EXPECT_EQ(record.fields[Ft232rField::InvertDTR], 0);
    EXPECT_EQ(record.fields[Ft232rField::Cbus0], 3);
    EXPECT_EQ(record.fields[Ft232rField::Cbus1], 2);
    EXPECT_EQ(record.fields[Ft232rField::Cbus2], 0);
    EXPECT_EQ(record.fields[Ft232rField::Cbus3], 1);
    EXPECT_EQ(record.fields[Ft232rField::Cbus4], 5);
}

TEST(Ft232rImage, TheMakersFormChangesOnlyWhatItNames) {
    const Ft232rImage read = FactoryImage();
    const EepromRecord target = MakerLike(Decoded(read));
    Ft232rImageProblem problem;
    const std::optional<Ft232rImage> written = PatchFt232rImage(read, target, problem);
    ASSERT_TRUE(written) << Narrow(problem);

    EXPECT_TRUE(DifferingFields(target, Decoded(*written)).empty());
    EXPECT_TRUE(Ft232rChecksumHolds(*written));
    EXPECT_TRUE(BytesChangedOutsideNamedFields(read, *written).empty());
    // The release number, the USB version, the byte after CBUS4 and the user area behind the
    // longer strings' end stay as the factory left them.
    for (const std::size_t offset : {0x06, 0x07, 0x0C, 0x0D, 0x17})
        EXPECT_EQ((*written)[offset], read[offset]) << offset;
    const std::size_t stringsEnd = 0x18 + 2 + 2 * 10 + 2 + 2 * 17 + 2 + 2 * 8;
    for (std::size_t offset = stringsEnd; offset < 126; ++offset)
        EXPECT_EQ((*written)[offset], read[offset]) << offset;
}

TEST(Ft232rImage, WritingBackTheRecordBeforeGivesTheImageBefore) {
    const Ft232rImage factory = FactoryImage();
    const EepromRecord before = Decoded(factory);
    Ft232rImageProblem problem;
    const std::optional<Ft232rImage> rewritten =
        PatchFt232rImage(factory, MakerLike(before), problem);
    ASSERT_TRUE(rewritten);
    const std::optional<Ft232rImage> restored = PatchFt232rImage(*rewritten, before, problem);
    ASSERT_TRUE(restored) << Narrow(problem);
    EXPECT_EQ(*restored, factory);
}

// The chip is written word by word: a write cut after any word leaves the first words new, the
// rest old and the checksum wrong. The record before written over what is left gives the image
// before, byte for byte, whether the cut write's strings were longer or shorter.
TEST(Ft232rImage, TheRecordBeforeWrittenOverACutWriteGivesTheImageBefore) {
    const Ft232rImage factory = FactoryImage();
    const EepromRecord before = Decoded(factory);
    EepromRecord shorter = MakerLike(before);
    shorter.manufacturer = "QV";
    shorter.description = "Stick";
    for (const EepromRecord& target : {MakerLike(before), shorter}) {
        Ft232rImageProblem problem;
        const std::optional<Ft232rImage> rewritten = PatchFt232rImage(factory, target, problem);
        ASSERT_TRUE(rewritten);
        int cuts = 0;
        for (std::size_t words = 1; words < kFt232rEepromBytes / 2; ++words) {
            Ft232rImage cut = factory;
            std::copy(rewritten->begin(), rewritten->begin() + 2 * words, cut.begin());
            if (Ft232rChecksumHolds(cut)) continue;  // nothing that differs was written yet
            ++cuts;
            const std::optional<Ft232rImage> restored =
                PatchDamagedFt232rImage(cut, before, problem);
            ASSERT_TRUE(restored) << words << ": " << Narrow(problem);
            EXPECT_EQ(*restored, factory) << "cut after " << words << " words";
            EXPECT_TRUE(BytesChangedOutsideNamedFields(cut, *restored).empty()) << words;
        }
        EXPECT_GT(cuts, 50);
    }
}

TEST(Ft232rImage, LongerStringsDoNotTakeAUserAreaRightBehindThem) {
    Ft232rImage read = FactoryImage();
    read[0x58] = 0x42;
    Seal(read);
    Ft232rImageProblem problem;
    EXPECT_FALSE(PatchFt232rImage(read, MakerLike(Decoded(read)), problem));
    EXPECT_NE(Ft232rImageProblemText(problem).find(L"0x58"), std::wstring::npos);
}

TEST(Ft232rImage, WritingBackWhatWasReadChangesNoByte) {
    const Ft232rImage read = FactoryImage();
    Ft232rImageProblem problem;
    const std::optional<Ft232rImage> written = PatchFt232rImage(read, Decoded(read), problem);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, read);
}

struct RefusedTarget {
    const char* name;
    void (*change)(EepromRecord&);
    const wchar_t* named;
};

TEST(Ft232rImage, ATargetTheChipCannotHoldIsRefusedWithItsReason) {
    const RefusedTarget cases[] = {
        {"strings longer than the space",
         [](EepromRecord& r) { r.description = std::string(63, 'D'); }, L"zu lang"},
        {"odd milliamperes", [](EepromRecord& r) { r.fields[Ft232rField::MaxPower] = 91; },
         L"MaxPower"},
        {"more than 510 mA", [](EepromRecord& r) { r.fields[Ft232rField::MaxPower] = 600; },
         L"MaxPower"},
        {"a CBUS code past four bits", [](EepromRecord& r) { r.fields[Ft232rField::Cbus2] = 16; },
         L"Cbus2"},
        {"PnP off", [](EepromRecord& r) { r.fields[Ft232rField::PnP] = 0; }, L"PnP"},
        {"a manufacturer ID that is not the serial number's start",
         [](EepromRecord& r) { r.manufacturerId = "FT"; }, L"ManufacturerId"},
    };
    const Ft232rImage read = FactoryImage();
    for (const RefusedTarget& refused : cases) {
        EepromRecord target = Decoded(read);
        refused.change(target);
        Ft232rImageProblem problem;
        EXPECT_FALSE(PatchFt232rImage(read, target, problem)) << refused.name;
        EXPECT_NE(Ft232rImageProblemText(problem).find(refused.named), std::wstring::npos)
            << refused.name << ": " << Narrow(problem);
    }
}

struct DamagedImage {
    const char* name;
    void (*damage)(Ft232rImage&);
    bool reseal;
};

TEST(Ft232rImage, ADamagedImageIsNotReadAsARecord) {
    const DamagedImage cases[] = {
        {"wrong checksum", [](Ft232rImage& i) { i[0x30] ^= 1; }, false},
        {"pointer into the checksum", [](Ft232rImage& i) { i[0x12] = 0x80 | 0x70; }, true},
        {"pointer before the strings", [](Ft232rImage& i) { i[0x0E] = 0x80 | 0x02; }, true},
        {"odd length", [](Ft232rImage& i) { i[0x11] = 0x1F; }, true},
        {"length byte disagrees", [](Ft232rImage& i) { i[0x22] = 0x1E; }, true},
        {"not a string descriptor", [](Ft232rImage& i) { i[0x23] = 0x02; }, true},
        {"a character past 8 bits", [](Ft232rImage& i) { i[0x45] = 0x01; }, true},
        {"a zero character", [](Ft232rImage& i) { i[0x44] = 0x00; }, true},
    };
    for (const DamagedImage& damaged : cases) {
        Ft232rImage image = FactoryImage();
        damaged.damage(image);
        if (damaged.reseal) Seal(image);
        Ft232rImageProblem problem;
        EXPECT_FALSE(DecodeFt232rImage(image, problem)) << damaged.name;
        EXPECT_FALSE(Ft232rImageProblemText(problem).empty()) << damaged.name;
    }
}

TEST(Ft232rImage, ChangesOutsideTheNamedFieldsAreFoundByOffset) {
    const Ft232rImage read = FactoryImage();
    Ft232rImage written = read;
    written[0x07] ^= 0x01;  // release number
    written[0x00] ^= 0x01;  // an unnamed bit beside the named ones
    written[0x16] ^= 0x10;  // the nibble above CBUS4
    written[0x60] ^= 0xFF;  // user area
    written[0x09] = 0x32;   // MaxPower: named
    written[0x1A] = 'X';    // inside a string: named
    EXPECT_EQ(BytesChangedOutsideNamedFields(read, written),
              (std::vector<std::size_t>{0x00, 0x07, 0x16, 0x60}));
    EXPECT_EQ(ByteOffsetsText({0x00, 0x07, 0x16, 0x60}), L"0x00, 0x07, 0x16, 0x60");
}

// Whatever a chip hands over: decoding never reads outside the image, and whatever decodes is
// written back into the same image unchanged.
TEST(Ft232rImage, AnyImageEitherRefusesOrWritesBackUnchanged) {
    std::mt19937 random(20261218);
    int decoded = 0;
    int writtenBack = 0;
    for (int round = 0; round < 4000; ++round) {
        Ft232rImage image = FactoryImage();
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i) image[random() % 126] = static_cast<std::uint8_t>(random());
        Seal(image);
        Ft232rImageProblem problem;
        const std::optional<EepromRecord> record = DecodeFt232rImage(image, problem);
        if (!record) continue;
        ++decoded;
        const std::optional<Ft232rImage> written = PatchFt232rImage(image, *record, problem);
        // Strings scattered with data between them cannot be laid out again without taking it.
        if (!written) {
            EXPECT_NE(Ft232rImageProblemText(problem).find(L"schon Daten"), std::wstring::npos);
            continue;
        }
        ++writtenBack;
        EXPECT_TRUE(DifferingFields(*record, Decoded(*written)).empty());
        EXPECT_TRUE(BytesChangedOutsideNamedFields(image, *written).empty());
    }
    EXPECT_GT(decoded, 1000);
    EXPECT_GT(writtenBack, 1000);
}

}  // namespace
