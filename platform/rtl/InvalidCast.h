#pragma once
// The failure of taking an object as a class it is not of.

#include <stdexcept>

namespace rtl
{

class EInvalidCast : public std::runtime_error
{
public:
    EInvalidCast()
        : std::runtime_error("Invalid class typecast")
    {
    }
};

} // namespace rtl
