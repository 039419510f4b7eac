#include "platform/FontWarmup.h"

namespace dln7w {

// The system's fonts are known to it already: nothing to read ahead.
struct FontWarmup::Impl {};

FontWarmup::FontWarmup() = default;

FontWarmup::~FontWarmup() = default;

void FontWarmup::Wait() {}

}  // namespace dln7w
