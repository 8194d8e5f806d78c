#pragma once
// The run-time library's Format for string arguments: "%s" specifiers with an optional
// argument index ("%1:s"), left alignment ("-"), width and precision, and "%%". Any
// other specifier cannot take a string argument and raises, as the library does.

#include "platform/rtl/SysUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace rtl
{

// Raises EConvertError "Format '<format>' invalid or incompatible with argument" for a
// specifier that is malformed or not "s", and "No argument for format '<format>'" when
// a specifier has no argument left. Arguments the format does not use are ignored.
std::u16string Format(std::u16string_view format, const std::vector<std::u16string>& args);

} // namespace rtl
