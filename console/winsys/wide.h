// UTF-8 and the wide characters (UTF-16) of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace pccon {

std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);

}  // namespace pccon
