// A core file including a POSIX header that the standard library also pulls in: the scan must catch it.
#include <cstdio>
#include <unistd.h>
