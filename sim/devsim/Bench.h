#pragma once
// What the simulator takes from a bench file: for every converter with a COM port, the device
// behind that port and how it behaves. Converter-library fields of the file are not its business
// and are passed over.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Protocol.h"

namespace devsim {

enum class DeviceKind {
    Stick,       // radio USB stick
    HandUnit,    // hand-held central unit
    ConfigTool,  // configuration tool
    Silent,      // the port opens, nothing ever answers
    Garbage,     // answers everything with bytes of no protocol
    Absent,      // the COM port number is known but no port can be opened
};

const char* KindName(DeviceKind kind);

struct DeviceConfig {
    DeviceKind kind = DeviceKind::Silent;
    // Stick: mode put into byte 1 of the opening answer; unset: the requested mode is echoed.
    std::optional<std::uint8_t> mode;
    // Stick: byte 1 of the answer to the mode-0 follow-up request.
    std::uint8_t followUpAnswer = 0x00;
    // Hand unit: type of the answer frame. Configuration tool: its first address byte.
    std::uint8_t answerType = kHandUnitAnswerType;
    std::uint8_t answerAddress = kConfigToolAnswerAddress;
    // Stick: bytes 2 to 21 of its answers; hand unit: answer payload; configuration tool:
    // answer data bytes.
    Bytes answerData;
    // The exact bytes of every answer in place of the kind's own (for malformed answers).
    Bytes answer;
    // Misbehaviour, for every answering kind:
    int ignoreProbes = 0;      // stay silent to this many probes (opening requests), then answer
    int delayMs = 0;           // answer this long after the request
    std::vector<int> split;    // sizes of leading pieces of every answer ...
    int splitGapMs = 60;       // ... sent this far apart
    Bytes before;              // bytes sent just ahead of every answer
    bool badChecksum = false;  // hand unit, configuration tool: answers carry a wrong check value
    bool checkLine = true;     // false: frames are understood at any line speed
    // Garbage: the bytes answered to anything received, and an optional interval at which they
    // are sent unasked.
    Bytes reply;
    int intervalMs = 0;
};

struct SimulatedPort {
    int comPort = 0;            // n for COMn
    std::size_t converter = 0;  // index of the converter in the bench file
    std::string link;           // where the link to the port's terminal goes
    DeviceConfig device;
};

// Reads the bench file's text. On success fills ports (in converter order, only converters with
// a COM port) and returns true; otherwise sets error to a message naming the converter and field.
bool ParseBench(const std::string& text, std::vector<SimulatedPort>& ports, std::string& error);
bool LoadBenchFile(const std::string& path, std::vector<SimulatedPort>& ports, std::string& error);
// Gives every port the link DIR/comN.
void PlaceLinks(std::vector<SimulatedPort>& ports, const std::string& dir);

// A port given on the command line: "PATH=KIND[,key=value...]", where the file name of PATH is
// comN (the link made for COMn) and the keys are those of a bench file's device object; hex
// values without spaces ("answerData=8102"), lists with colons ("split=8:14").
bool ParseDeviceArgument(const std::string& argument, SimulatedPort& port, std::string& error);

}  // namespace devsim
