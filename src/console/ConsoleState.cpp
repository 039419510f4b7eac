/*
 * Defines the console's shared globals, zero until other code sets them.
 */
#include "console/ConsoleState.h"

namespace dln7w {

int32_t PortNumber = 0;
uint8_t TargetAddress = 0;
uint16_t DisplayValue = 0;

}  // namespace dln7w
