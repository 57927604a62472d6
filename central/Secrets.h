#pragma once
// Connection strings carry the password: anything shown (a cause, a trace line, a message) has
// the value of every PWD= and password= replaced first.
#include <string>
#include <string_view>

inline constexpr std::string_view kHiddenSecret = "***";

std::string WithoutSecrets(std::string_view text);
