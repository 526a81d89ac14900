// The GIF builder of the build's pictures, for the tests' GIFs.
#pragma once

#include "../../icons/gif_writer.h"

namespace cltest {
using cl::GifWriter;
}  // namespace cltest
