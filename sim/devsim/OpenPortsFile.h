#pragma once
// The COM ports the program holds open now, in a file the stand-in converter libraries read: a
// converter's driver knows when its port is open, and Windows may then list the converter without
// a serial number. One port number a line; the file is replaced whole at every open and close.
#include <map>
#include <string>

#include "Device.h"

namespace devsim {

class OpenPortsFile final : public EventLog {
public:
    // Writes the file with no port open. False with error set when it cannot be written.
    bool Open(const std::string& path, std::string& error);
    // Follows the ports' "open" and "close" entries.
    void Write(const Entry& entry) override;

private:
    bool Save(std::string& error) const;

    std::string m_path;
    std::map<int, int> m_opens;  // COM port -> opens not yet closed
};

}  // namespace devsim
