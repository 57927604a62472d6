#include "BenchBus.h"

#include "BenchConverters.h"

BenchBus::BenchBus(CEmulatedUsbBus& bus, const std::vector<ConverterState>& converters,
                   const std::string& linkDir, const std::vector<ReportedImage>& startImages,
                   const std::vector<ConverterFailure>& failures)
    : m_bus(bus) {
    for (const ConverterState& converter : converters) {
        m_converters.push_back(EmulatedConverterOf(converter, linkDir));
        for (const ReportedImage& start : startImages) {
            if (start.index != m_converters.size() - 1) continue;
            m_converters.back().image = start.image;
            m_converters.back().pluggedInImage.reset();
        }
        for (const ConverterFailure& failure : failures)
            if (failure.converter == m_converters.size() - 1)
                m_converters.back().failingRequests.push_back(failure.request);
        m_ids.push_back(m_bus.Plug(m_converters.back()));
    }
}

std::string BenchBus::Apply(const ControlCommand& command) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (command.converter >= m_ids.size())
        return "there is no converter " + std::to_string(command.converter);
    const CEmulatedUsbBus::ConverterId id = m_ids[command.converter];
    const bool plugged = m_bus.Plugged(id);
    if (command.action == ControlCommand::Action::Unplug) {
        if (!plugged)
            return "converter " + std::to_string(command.converter) + " is not plugged in";
        m_bus.Unplug(id);
        return {};
    }
    if (plugged) return "converter " + std::to_string(command.converter) + " is plugged in already";
    // Chip ID, failures and terminal come from the starting setup, but the image is read through
    // the old id, so this must happen before m_ids is overwritten.
    EmulatedFt232r again = m_converters[command.converter];
    again.image = m_bus.Eeprom(id).image;
    again.pluggedInImage.reset();
    m_ids[command.converter] = m_bus.Plug(again);
    return {};
}

std::vector<ReportedImage> BenchBus::Images() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ReportedImage> images;
    for (std::size_t index = 0; index < m_ids.size(); ++index)
        images.push_back({index, m_bus.Eeprom(m_ids[index]).image});
    return images;
}
