#pragma once
// The German words for why a converter could not be reached, read or written (the Linux
// library's causes) and why an FT232R image holds no record or cannot hold one, for the
// technician. Each cause's sentence is written once, in the tables of ConverterProblemTexts.cpp.
#include <cstddef>
#include <string>
#include <vector>

#include "ConverterProblem.h"
#include "Ft232rImageProblem.h"

std::wstring ConverterProblemText(const ConverterProblem& problem);
std::wstring Ft232rImageProblemText(const Ft232rImageProblem& problem);

// "0x20, 0x21 (und 3 weitere)": byte offsets for a message.
std::wstring ByteOffsetsText(const std::vector<std::size_t>& offsets);
