// The meter: the stick's 22-byte frames, but at 38400 baud with even parity and two stop bits, a
// probe of its own and an answer that must echo its letter.
#include "MeterLink.h"

#include <memory>

#include "SerialPort.h"

namespace {

LineChoice MeterLine(const CSerialPort& /*link*/) {
    return {meter::kBaudRate, 8, Parity::Even, StopBits::Two};
}

HRESULT MeterProbe(CSerialPort& link, const LineChoice& /*line*/) {
    CMsgDevice request;
    request.GetDeviceFrame()->code = meter::kProbeCode;
    request.GetDeviceFrame()->parameters[0] = meter::kLetter;
    CMsgDevice* rawAnswer = nullptr;
    if (link.TransactDeviceFrame(&request, &rawAnswer) != S_OK) return E_FAIL;
    const std::unique_ptr<CMsgDevice> answer(rawAnswer);
    return answer != nullptr && answer->GetDeviceFrame()->parameters[0] == meter::kLetter ? S_OK
                                                                                          : E_FAIL;
}

}  // namespace

const DeviceHandshake kMeterHandshake{MeterLine, MeterProbe};
