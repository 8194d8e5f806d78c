#pragma once
// Integer conversion with the rules users of the program see in its number boxes:
// leading blanks, an optional sign, decimal or hexadecimal ("$", "0x", "x"),
// nothing after the digits, and the signed 32-bit range.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl
{

// Raised when a text is not a whole number; what() is the text shown to the user.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool TryStrToInt(std::string_view text, int32_t& value);

// Raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

int32_t StrToIntDef(std::string_view text, int32_t fallback);

} // namespace rtl
