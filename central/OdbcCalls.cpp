/*
 * Converts text between the program's UTF-8 and the SQLWCHAR units of the ODBC W functions, and
 * turns the diagnostic records on a handle into an OdbcFailure. The next ODBC call on a handle
 * discards its records, so FailureOf has to come straight after the call that failed.
 */
#include "OdbcCalls.h"

#include <algorithm>
#include <array>

#include "Secrets.h"
#include "Utf16.h"

std::vector<SQLWCHAR> OdbcTextOf(std::string_view utf8) {
    const std::u16string utf16 = Utf16OfUtf8(utf8);
    std::vector<SQLWCHAR> text(utf16.begin(), utf16.end());
    // Callers that pass a length subtract this terminator: "abc" gives 4 units, 3 of them text.
    text.push_back(0);
    return text;
}

std::string Utf8OfOdbcText(const SQLWCHAR* text, std::size_t length) {
    std::u16string utf16(length, u'\0');
    std::transform(text, text + length, utf16.begin(),
                   [](SQLWCHAR unit) { return static_cast<char16_t>(unit); });
    return Utf8OfUtf16(utf16);
}

OdbcFailure FailureOf(OdbcStep step, const OdbcHandle& handle) {
    // A driver could leave many records; a handful says all there is to say.
    constexpr SQLSMALLINT kMostRecords = 8;
    OdbcFailure failure{step, {}, 0, {}};
    for (SQLSMALLINT record = 1; record <= kMostRecords; ++record) {
        std::array<SQLWCHAR, 6> state{};
        SQLINTEGER native = 0;
        std::array<SQLWCHAR, 1024> message{};
        SQLSMALLINT messageLength = 0;
        const SQLRETURN result = SQLGetDiagRecW(
            handle.type(), handle.get(), record, state.data(), &native, message.data(),
            static_cast<SQLSMALLINT>(message.size()), &messageLength);
        // SQL_NO_DATA ends the loop here; with no record at all, only the step is filled in.
        if (!Succeeded(result)) break;
        // The length is the driver's word: never past the buffer, which ends in its terminator.
        const auto shown = static_cast<std::size_t>(std::clamp<SQLSMALLINT>(
            messageLength, 0, static_cast<SQLSMALLINT>(message.size() - 1)));
        if (record == 1) {
            // The search leaves out the sixth unit, the terminator's place, so the state has at
            // most five characters.
            const auto stateEnd = std::find(state.begin(), state.end() - 1, SQLWCHAR{0});
            failure.sqlState =
                Utf8OfOdbcText(state.data(), static_cast<std::size_t>(stateEnd - state.begin()));
            failure.nativeError = static_cast<std::int32_t>(native);
        } else {
            failure.driverMessage += "; ";
        }
        // Secrets are taken out of each message before it joins the failure, so none is stored
        // there even briefly.
        failure.driverMessage += WithoutSecrets(Utf8OfOdbcText(message.data(), shown));
    }
    return failure;
}

OdbcFailure FailureWithoutDiagnostics(OdbcStep step) {
    return OdbcFailure{step, {}, 0, {}};
}
