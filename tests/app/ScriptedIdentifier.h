#pragma once
// Identification by script: port name -> type code; other ports fail. Makes one identifier per
// port, as the scan asks, and records every port asked, from whichever thread asks.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "DeviceIdentification.h"
#include "TestPortNames.h"

class ScriptedIdentifiers : public IIdentifierFactory {
public:
    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override {
        return std::make_unique<Scripted>(*this, std::move(attemptEnded));
    }

    // The ports asked so far, COM ports by their numbers (COM9 before COM10), then any others by
    // their names: identifications end in any order.
    std::vector<PortName> AskedPorts() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<PortName> asked = m_asked;
        const auto order = [](const PortName& port) {
            const std::optional<std::int32_t> number = port.ComNumber();
            return std::make_tuple(!number, number.value_or(0), port.Text());
        };
        std::sort(asked.begin(), asked.end(),
                  [&order](const PortName& a, const PortName& b) { return order(a) < order(b); });
        return asked;
    }

    // Set before the scan, read by the identifying threads.
    std::map<PortName, std::uint32_t> typesByPort;
    // Attempts each identification reports before it answers (the real ones report up to four),
    // each as ended without an answer; a port with its own attempts reports those instead.
    int attemptsReported = 0;
    std::map<PortName, std::vector<IdentificationAttempt>> attemptsByPort;
    // Called on the identifying thread before it answers.
    std::function<void(const PortName& port)> onIdentify;
    // Ports whose identification answers only once it is aborted (within a generous bound).
    std::set<PortName> waitForAbortOn;

    // The kind each port's device was last asked to confirm first; absent: never.
    std::map<PortName, std::uint32_t> KnownKindsAsked() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_known;
    }

    // Abort calls on any of its identifiers.
    int AbortCalls() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_abortCalls;
    }

    // Identifications that were waiting and were ended by their abort.
    int AbortedWhileWaiting() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_abortedWhileWaiting;
    }

private:
    class Scripted : public IDeviceIdentifier {
    public:
        Scripted(ScriptedIdentifiers& script, AttemptNotice attemptEnded)
            : m_script(script), m_attemptEnded(std::move(attemptEnded)) {}
        HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) override {
            {
                std::lock_guard<std::mutex> hold(m_script.m_mutex);
                m_script.m_asked.push_back(port);
            }
            if (m_script.onIdentify) m_script.onIdentify(port);
            if (m_script.waitForAbortOn.contains(port)) {
                std::unique_lock<std::mutex> hold(m_script.m_mutex);
                if (m_script.m_abortArrived.wait_for(hold, std::chrono::seconds(30),
                                                     [this] { return m_aborted; })) {
                    ++m_script.m_abortedWhileWaiting;
                }
                return E_FAIL;
            }
            const auto scripted = m_script.attemptsByPort.find(port);
            std::vector<IdentificationAttempt> attempts;
            if (scripted != m_script.attemptsByPort.end()) {
                attempts = scripted->second;
            } else {
                attempts.assign(static_cast<std::size_t>(m_script.attemptsReported),
                                IdentificationAttempt{port, kDeviceTypeNone, {}});
            }
            for (const IdentificationAttempt& attempt : attempts) {
                if (!m_attemptEnded) break;
                // A real identification gives up at its next step once aborted.
                if (Aborted()) return E_FAIL;
                m_attemptEnded(attempt);
            }
            const auto found = m_script.typesByPort.find(port);
            if (found == m_script.typesByPort.end()) return E_FAIL;
            type = found->second;
            return S_OK;
        }
        HRESULT ConfirmDeviceType(const PortName& port, std::uint32_t known,
                                  std::uint32_t& type) override {
            {
                std::lock_guard<std::mutex> hold(m_script.m_mutex);
                m_script.m_known[port] = known;
            }
            return IdentifyDeviceType(port, type);
        }
        void Abort() override {
            {
                std::lock_guard<std::mutex> hold(m_script.m_mutex);
                m_aborted = true;
                ++m_script.m_abortCalls;
            }
            m_script.m_abortArrived.notify_all();
        }

    private:
        bool Aborted() const {
            std::lock_guard<std::mutex> hold(m_script.m_mutex);
            return m_aborted;
        }

        ScriptedIdentifiers& m_script;
        AttemptNotice m_attemptEnded;
        bool m_aborted = false;  // guarded by the script's mutex
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_abortArrived;
    std::vector<PortName> m_asked;
    std::map<PortName, std::uint32_t> m_known;
    int m_abortedWhileWaiting = 0;
    int m_abortCalls = 0;
};
