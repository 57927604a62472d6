#include "DeviceIdentification.h"

std::string_view RequiredDescription(std::uint32_t type) {
    switch (type) {
        case kDeviceTypeRadioStick:
            return "Norvalt USB-Stick";
        case kDeviceTypeHandUnit:
            return "Norvalt Tastkonsole";
        case kDeviceTypeConfigTool:
            return "KP-Einrichter";
        default:
            return {};
    }
}

HRESULT IdentifyDeviceBehindPort(std::int32_t /*portNumber*/, std::uint32_t& /*type*/) {
    return E_FAIL;
}
