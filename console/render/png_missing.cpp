// This build draws no pictures.
#include <cerrno>

#include "run/outputs.h"

namespace pccon {
bool write_png_picture(const Screen&, std::int64_t, const std::string&) {
  errno = ENOTSUP;
  return false;
}
}  // namespace pccon
