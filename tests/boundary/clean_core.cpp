// A core file that keeps to the standard library, libjpeg and the platform header: the scan passes it.
#include <cstdio>
#include <jpeglib.h>
#include <string>

#include "platform/winapi.h"
