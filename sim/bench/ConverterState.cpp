#include "ConverterState.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<ConverterOperation, std::string_view>, 5> kOperationNames{{
    {ConverterOperation::Open, "open"},
    {ConverterOperation::Read, "read"},
    {ConverterOperation::Program, "program"},
    {ConverterOperation::Close, "close"},
    {ConverterOperation::ComPort, "comPort"},
}};
}  // namespace

std::string_view ConverterOperationName(ConverterOperation operation) {
    for (const auto& [candidate, name] : kOperationNames) {
        if (candidate == operation) return name;
    }
    return {};
}

std::optional<ConverterOperation> ConverterOperationFromName(std::string_view name) {
    for (const auto& [operation, candidate] : kOperationNames) {
        if (candidate == name) return operation;
    }
    return std::nullopt;
}
