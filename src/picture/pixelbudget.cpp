// The charge of the show loaded last.
#include "picture/pixelbudget.h"

PixelCharge showPixelCharge{0};
