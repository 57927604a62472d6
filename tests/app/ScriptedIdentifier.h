#pragma once
// Identification by script: port number -> type code; other ports fail. Records every call.
#include <cstdint>
#include <map>
#include <vector>

#include "DeviceIdentification.h"

class ScriptedIdentifier : public IDeviceIdentifier {
public:
    HRESULT IdentifyDeviceType(std::int32_t portNumber, std::uint32_t& type) override {
        askedPorts.push_back(portNumber);
        const auto found = typesByPort.find(portNumber);
        if (found == typesByPort.end()) return E_FAIL;
        type = found->second;
        return S_OK;
    }
    std::map<std::int32_t, std::uint32_t> typesByPort;
    std::vector<std::int32_t> askedPorts;
};
